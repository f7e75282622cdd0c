#include "platform/gtk/FindBar.hpp"

#include <glib/gi18n.h>

#include "app/Menus.hpp"

namespace velmora::gtk {
namespace {

GtkWidget* iconButton(const char* icon, const char* name) {
  GtkWidget* b = gtk_button_new_from_icon_name(icon);
  gtk_widget_set_tooltip_text(b, name);
  gtk_accessible_update_property(GTK_ACCESSIBLE(b), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
  return b;
}

// The shell's Ctrl and Alt keys while the keyboard is in the bar: the entry
// keeps Ctrl+G and its own editing keys, the editing commands are never the
// page's from here (Paste and Match Style pasted into the page's field), and
// the rest runs at once, as no page is there to ask first.
GtkEventController* commandKeys() {
  GtkEventController* keys = gtk_shortcut_controller_new();
  for (const Menus::Command& command : Menus::commands(platform::linuxValues))
    if (!command.edits)
      for (const std::string& accel : command.pageKeys())
        if (GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(accel.c_str()))
          gtk_shortcut_controller_add_shortcut(
              GTK_SHORTCUT_CONTROLLER(keys),
              gtk_shortcut_new(trigger, gtk_named_action_new(("app." + command.action).c_str())));
  return keys;
}

}  // namespace

FindBar::FindBar(WebKitWebView* view) : view_(view), finder_(webkit_web_view_get_find_controller(view)) {
  // Shown at once, not slid in: keys typed right after Ctrl+F were lost during the slide.
  bar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_add_css_class(bar_, "toolbar");
  gtk_widget_set_visible(bar_, FALSE);
  entry_ = gtk_search_entry_new();
  gtk_widget_set_size_request(entry_, 280, -1);
  // Translators: the accessible name of the search bar's entry
  gtk_accessible_update_property(GTK_ACCESSIBLE(entry_), GTK_ACCESSIBLE_PROPERTY_LABEL, _("Find in page"),
                                 -1);
  summary_ = gtk_label_new("");
  gtk_widget_add_css_class(summary_, "dim-label");
  gtk_widget_set_hexpand(summary_, TRUE);
  gtk_label_set_xalign(GTK_LABEL(summary_), 0);
  GtkWidget* previous = iconButton("go-up-symbolic", _("Find Previous"));
  GtkWidget* next = iconButton("go-down-symbolic", _("Find Next"));
  // Translators: the tooltip of the search bar's close button
  GtkWidget* close = iconButton("window-close-symbolic", _("Close"));
  for (GtkWidget* b : {previous, next, close}) gtk_widget_add_css_class(b, "flat");
  gtk_box_append(GTK_BOX(bar_), entry_);
  gtk_box_append(GTK_BOX(bar_), previous);
  gtk_box_append(GTK_BOX(bar_), next);
  gtk_box_append(GTK_BOX(bar_), summary_);
  gtk_box_append(GTK_BOX(bar_), close);
  gtk_widget_add_controller(bar_, commandKeys());

  using Entry = void(GtkSearchEntry*);
  signals_.connect<Entry>(entry_, "search-changed", [this](GtkSearchEntry* e) {
    apply(state_.changed(gtk_editable_get_text(GTK_EDITABLE(e))));
  });
  // Return and Ctrl+G go on to the next match, Shift+Ctrl+G back; Escape closes.
  signals_.connect<Entry>(entry_, "activate", [this](GtkSearchEntry*) { apply(state_.step(true)); });
  signals_.connect<Entry>(entry_, "next-match", [this](GtkSearchEntry*) { apply(state_.step(true)); });
  signals_.connect<Entry>(entry_, "previous-match", [this](GtkSearchEntry*) { apply(state_.step(false)); });
  signals_.connect<Entry>(entry_, "stop-search", [this](GtkSearchEntry*) { apply(state_.close()); });
  signals_.connect<void(GtkButton*)>(next, "clicked", [this](GtkButton*) { apply(state_.step(true)); });
  signals_.connect<void(GtkButton*)>(previous, "clicked", [this](GtkButton*) { apply(state_.step(false)); });
  signals_.connect<void(GtkButton*)>(close, "clicked", [this](GtkButton*) { apply(state_.close()); });

  signals_.connect<void(WebKitFindController*, guint)>(finder_, "found-text",
                                                       [this](WebKitFindController*, guint count) {
                                                         matches_ = count;
                                                         showSummary();
                                                       });
  signals_.connect<void(WebKitFindController*)>(finder_, "failed-to-find-text",
                                                [this](WebKitFindController*) {
                                                  matches_.reset();
                                                  showSummary();
                                                });
  signals_.connect<void(WebKitWebView*, WebKitLoadEvent)>(view_, "load-changed",
                                                          [this](WebKitWebView*, WebKitLoadEvent event) {
                                                            if (event == WEBKIT_LOAD_FINISHED)
                                                              apply(state_.loaded());
                                                          });
}

void FindBar::command(platform::FindCommand command) {
  switch (command) {
    case platform::FindCommand::Open:
      return apply(state_.open());
    case platform::FindCommand::Next:
      return apply(state_.step(true));
    case platform::FindCommand::Previous:
      return apply(state_.step(false));
  }
}

void FindBar::showSummary() {
  const std::string text = Find::summary(matches_, searching_);
  gtk_label_set_text(GTK_LABEL(summary_), text.c_str());
  // Said by a screen reader as the entry's description: the count changes as the user types.
  gtk_accessible_update_property(GTK_ACCESSIBLE(entry_), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, text.c_str(),
                                 -1);
}

void FindBar::apply(const std::vector<Find::Effect>& effects) {
  using Find::Effect;
  for (Effect e : effects) switch (e) {
      case Effect::ShowBar:
        gtk_widget_set_visible(bar_, TRUE);
        break;
      case Effect::HideBar:
        gtk_widget_set_visible(bar_, FALSE);
        break;
      case Effect::FocusEntry:
        gtk_widget_grab_focus(entry_);
        gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
        break;
      case Effect::FocusPage:
        gtk_widget_grab_focus(GTK_WIDGET(view_));
        break;
      case Effect::Search:
        searching_ = true;
        webkit_find_controller_search(finder_, state_.text().c_str(),
                                      WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND,
                                      Find::maxMatches);
        break;
      case Effect::Next:
        webkit_find_controller_search_next(finder_);
        break;
      case Effect::Previous:
        webkit_find_controller_search_previous(finder_);
        break;
      case Effect::Finish:
        searching_ = false;
        matches_.reset();
        webkit_find_controller_search_finish(finder_);
        showSummary();
        break;
    }
}

void printPage(WebKitWebView* view, GtkWindow* parent) {
  struct Job {
    WebKitWebView* view;
    GtkWindow* parent;
  };
  static bool running = false;  // the dialog runs a loop of its own: no second one from inside it
  if (running) return;
  running = true;
  g_object_ref(view);
  g_object_ref(parent);
  g_idle_add_once(
      [](gpointer data) {
        auto* job = static_cast<Job*>(data);
        WebKitPrintOperation* operation = webkit_print_operation_new(job->view);
        const auto response = webkit_print_operation_run_dialog(
            operation, gtk_widget_get_visible(GTK_WIDGET(job->parent)) ? job->parent : nullptr);
        running = false;
        if (response == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT)
          // Held until the pages have gone to the printer.
          Connections::attach<void(WebKitPrintOperation*)>(
              operation, "finished", [](WebKitPrintOperation* o) {
                g_idle_add_once([](gpointer op) { g_object_unref(op); },
                                o);  // not from inside its own signal
              });
        else
          g_object_unref(operation);
        g_object_unref(job->view);
        g_object_unref(job->parent);
        delete job;
      },
      new Job{view, parent});
}

}  // namespace velmora::gtk
