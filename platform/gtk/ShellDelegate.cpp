// The web view's panels (the file chooser, the page's dialogs) answered as the
// shell's rules say, and the wiring of the web view's other events to their
// own files: navigations, stand-ins, downloads, the context menu.
#include <adwaita.h>
#include <glib/gi18n.h>

#include "app/Menus.hpp"
#include "platform/Values.hpp"
#include "platform/gtk/Application.hpp"
#include "platform/gtk/MainLoop.hpp"
#include "platform/gtk/MessageDialogs.hpp"
#include "platform/gtk/ShellReports.hpp"
#include "platform/gtk/Signals.hpp"
#include "shell/Panels.hpp"
#include "shell/Reveals.hpp"

namespace velmora::gtk {
namespace {

GtkWindow* parentFor(Application& a) {
  // Without a window on screen, the panel stands on its own.
  GtkWindow* w = a.window->widget();
  return gtk_widget_get_visible(GTK_WIDGET(w)) ? w : nullptr;
}

void addFilters(GtkFileChooser* chooser, WebKitFileChooserRequest* request) {
  std::vector<std::string> accept;
  if (const char* const* types = webkit_file_chooser_request_get_mime_types(request))
    for (; *types; ++types) accept.emplace_back(*types);
  for (const Panels::FileFilter& f : Panels::fileFilters(accept)) {
    g_autoptr(GtkFileFilter) filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& t : f.mimeTypes) gtk_file_filter_add_mime_type(filter, t.c_str());
    for (const auto& x : f.suffixes) gtk_file_filter_add_suffix(filter, x.c_str());
    for (const auto& p : f.patterns) gtk_file_filter_add_pattern(filter, p.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // the first one added is the one in force
  }
}

gboolean onFileChooser(WebKitFileChooserRequest* request, Application& a) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(_(Panels::fileChooserTitle), parentFor(a),
                                                              GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser),
                                       webkit_file_chooser_request_get_select_multiple(request));
  addFilters(GTK_FILE_CHOOSER(chooser), request);
  g_object_ref(request);
  a.panels.show(chooser, true, [request, chooser](std::optional<std::string> response) {
    const bool chosen = response == OpenPanels::accepted;
    std::vector<std::string> paths;
    if (chosen) {
      g_autoptr(GListModel) files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(chooser));
      for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
        g_autoptr(GFile) f = G_FILE(g_list_model_get_item(files, i));
        if (g_autofree char* p = g_file_get_path(f)) paths.emplace_back(p);
      }
    }
    if (chosen && !paths.empty()) {
      std::vector<const char*> list;
      for (auto& p : paths) list.push_back(p.c_str());
      list.push_back(nullptr);
      webkit_file_chooser_request_select_files(request, list.data());
    } else {
      webkit_file_chooser_request_cancel(request);
    }
    g_object_unref(request);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser));
    g_object_unref(chooser);
  });
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  return TRUE;
}

Panels::Kind kindOf(WebKitScriptDialogType type) {
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      return Panels::Kind::Alert;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      return Panels::Kind::Confirm;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      return Panels::Kind::BeforeUnload;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      break;
  }
  return Panels::Kind::Prompt;
}

// Quit works from the dialog too: while it is up the window gets no keys.
void addQuitKeys(GtkWidget* dialog, Application& a) {
  GtkEventController* keys = gtk_shortcut_controller_new();
  gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(keys), GTK_SHORTCUT_SCOPE_GLOBAL);
  for (const Menus::Command& command : Menus::commands(platform::linuxValues)) {
    if (command.action != "quit") continue;
    for (const std::string& accel : command.accelerators) {
      GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(accel.c_str());
      if (!trigger) continue;
      GtkShortcutAction* action = gtk_callback_action_new(
          [](GtkWidget*, GVariant*, gpointer app) -> gboolean {
            g_action_group_activate_action(G_ACTION_GROUP(app), "quit", nullptr);
            return TRUE;
          },
          a.app, nullptr);
      gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys), gtk_shortcut_new(trigger, action));
    }
  }
  gtk_widget_add_controller(dialog, keys);
}

void putScriptDialog(WebKitScriptDialog* dialog, Application& a) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  const Panels::Kind kind = kindOf(type);
  const PageDialogs::Show show = a.pageDialogs.next(kind);
  const auto asked = Panels::dialogFor(kind, webkit_script_dialog_get_message(dialog),
                                       AskingSite::siteOf(a.dialogCallers.asker(kind), a.services->settings));
  if (!asked || show == PageDialogs::Show::AnswerAtOnce) {
    // No text panel, or a page that may not ask now: the page gets its answer at once.
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_PROMPT)
      webkit_script_dialog_confirm_set_confirmed(dialog, PageDialogs::answerAtOnce(kind));
    return;
  }
  const Panels::Dialog panel =
      show == PageDialogs::Show::AskOfferingStop ? Panels::offeringStop(*asked) : *asked;
  GtkWidget* box = adw_message_dialog_new(
      parentFor(a), panel.heading.empty() ? nullptr : panel.heading.c_str(), panel.body.c_str());
  // The window list calls it by the application's name, not by the site's heading.
  gtk_window_set_title(GTK_WINDOW(box), _(Panels::dialogTitle));
  AdwMessageDialog* message = ADW_MESSAGE_DIALOG(box);
  for (const Panels::Button& b : panel.buttons)
    adw_message_dialog_add_response(message, b.response.c_str(), b.label.c_str());
  adw_message_dialog_set_default_response(message, panel.buttons[panel.defaultButton].response.c_str());
  adw_message_dialog_set_close_response(message, panel.buttons[panel.cancelButton].response.c_str());
  gtk_window_set_modal(GTK_WINDOW(box), TRUE);
  // A group of its own: modal within it only, so that the window still takes
  // its close button, the window manager's close and Quit.
  g_autoptr(GtkWindowGroup) group = gtk_window_group_new();
  gtk_window_group_add_window(group, GTK_WINDOW(box));
  addQuitKeys(box, a);
  gtk_widget_set_size_request(box, Panels::minimumWidth, -1);
  gtk_accessible_update_property(GTK_ACCESSIBLE(box), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 Panels::spokenName(panel).c_str(), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 panel.body.c_str(), -1);
  nameResponseButtons(box);
  webkit_script_dialog_ref(dialog);
  // Its script waits on the answer, and so does every read of its accessible tree.
  if (a.accessibility) a.accessibility->pageWaits(true);
  a.panels.show(box, false, [dialog, box, type, kind, panel, &a](std::optional<std::string> response) {
    const auto button = response ? Panels::buttonFor(panel, *response) : std::nullopt;
    const bool yes = Panels::confirmed(panel, button);
    const auto then =
        a.pageDialogs.answered(kind, yes, button && panel.buttons[*button].response == Panels::stopResponse);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT) webkit_script_dialog_confirm_set_confirmed(dialog, yes);
    if (then == PageDialogs::Run::Then::CallOffQuit && a.delegate) a.delegate->pageStayed();
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
    if (a.accessibility) a.accessibility->pageWaits(false);
    // After a response the dialog closes itself; without one the window went away under it.
    if (!response) gtk_window_destroy(GTK_WINDOW(box));
  });
  gtk_window_present(GTK_WINDOW(box));
}

gboolean onScriptDialog(WebKitScriptDialog* dialog, Application& a) {
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    putScriptDialog(dialog, a);
    return TRUE;
  }
  if (a.delegate) a.delegate->pageAsked();
  // The engine sends this question unordered with its messages before it (an alert keeps their order):
  // handled while the UI process waits on a reply, it can come before the report of who asks. Those
  // are all read once the engine's own dispatch, above idle, is done.
  webkit_script_dialog_ref(dialog);
  whenIdle([dialog, &a] {
    putScriptDialog(dialog, a);
    webkit_script_dialog_unref(dialog);  // answered at once: closed with its answer here
  });
  return TRUE;
}

}  // namespace

void connectShell(Application& a) {
  GtkWebView& view = *a.view;
  WebShell& shell = *a.shell;
  WebKitWebView* w = view.widget();
  Connections& signals = a.shellSignals;
  platform::Workspace& workspace = a.services->workspace;
  a.reveals = std::make_unique<Reveals>(
      a.services->timers,
      [&workspace](const std::vector<std::string>& paths) { workspace.showItems(paths); });
  connectNavigations(a);
  a.standIns.connect(a);
  countPresses(a);
  connectDownloads(a);
  signals.connect<gboolean(WebKitWebView*, WebKitFileChooserRequest*)>(
      w, "run-file-chooser",
      [&a](WebKitWebView*, WebKitFileChooserRequest* r) { return onFileChooser(r, a); });
  signals.connect<gboolean(WebKitWebView*, WebKitScriptDialog*)>(
      w, "script-dialog", [&a](WebKitWebView*, WebKitScriptDialog* d) { return onScriptDialog(d, a); });
  connectContextMenu(a);
  connectEngineRequests(a);

  if (auto saved = ShellReports::savedStartUrl()) shell.restoreStartUrl(*saved);
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  signals.connect<void(GNetworkMonitor*, gboolean)>(
      monitor, "network-changed",
      [&shell](GNetworkMonitor*, gboolean available) { shell.networkChanged(available); });
  // GLib's NetworkManager monitor only notifies the property when a connection
  // comes up; "network-changed" is the netlink monitor's.
  signals.connect<void(GNetworkMonitor*, GParamSpec*)>(
      monitor, "notify::network-available", [&shell](GNetworkMonitor* m, GParamSpec*) {
        shell.networkChanged(g_network_monitor_get_network_available(m));
      });
}

void releaseShell(Application& a) {
  a.shellSignals.disconnectAll();
  a.reveals.reset();  // before the timers go
  a.standIns.release();
  a.newWindows.release();
}

}  // namespace velmora::gtk
