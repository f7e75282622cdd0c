#include "platform/gtk/ShellKeys.hpp"

#include <vector>

#include "app/Identity.hpp"
#include "app/Menus.hpp"
#include "bridge/Server.hpp"

namespace velmora::gtk {
namespace {

struct Trigger {
  GtkShortcutTrigger* trigger;  // matches as GTK's own accelerators do (Shift for "+" and all)
  std::string action;
  bool edits;  // one of the engine's editing commands
};

const std::vector<Trigger>& triggers() {
  static const std::vector<Trigger> all = [] {
    std::vector<Trigger> out;
    for (const Menus::Command& command : Menus::commands(platform::linuxValues))
      for (const std::string& accel : command.pageKeys())
        if (GtkShortcutTrigger* t = gtk_shortcut_trigger_parse_string(accel.c_str()))
          out.push_back({t, command.action, command.edits});
    return out;
  }();
  return all;
}

const Trigger* triggerOf(GdkEvent* event) {
  for (const Trigger& t : triggers())
    if (gtk_shortcut_trigger_trigger(t.trigger, event, FALSE) == GDK_KEY_MATCH_EXACT) return &t;
  return nullptr;
}

// A text field of the shell's own (the search bar's entry) has the keyboard.
bool inShellText(GtkWidget* focus) {
  return focus && (GTK_IS_EDITABLE(focus) || gtk_widget_get_ancestor(focus, GTK_TYPE_EDITABLE));
}

// The keys the page may want first, and the web process reports on: Ctrl or
// Alt with a key that is no modifier itself.
bool ctrlOrAlt(GdkEvent* event) {
  return (gdk_event_get_modifier_state(event) & (GDK_CONTROL_MASK | GDK_ALT_MASK)) != 0 &&
         !gdk_key_event_is_modifier(event);
}

}  // namespace

ShellKeys::ShellKeys(GtkWindow* window, GtkWebView& view, const platform::Services& services)
    : window_(window),
      page_(GTK_WIDGET(view.widget())),
      services_(services),
      router_(services.timers, {[this](KeyRouter::Key key) {
                                  auto it = given_.find(key);
                                  if (it != given_.end() && !it->second.second.empty())
                                    activate(it->second.second);
                                },
                                [this](KeyRouter::Key key) {
                                  auto it = given_.find(key);
                                  if (it == given_.end()) return;
                                  gdk_event_unref(it->second.first);
                                  given_.erase(it);
                                }}) {
  // On the window, so that the keys work wherever the keyboard is (a window
  // button too). Before the web view: a key for the shell first never
  // reaches the page.
  GtkEventController* before = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(before, GTK_PHASE_CAPTURE);
  signals_.connect<gboolean(GtkEventControllerKey*, guint, guint, GdkModifierType)>(
      before, "key-pressed", [this](GtkEventControllerKey* c, guint, guint, GdkModifierType) {
        return this->before(GTK_EVENT_CONTROLLER(c));
      });
  gtk_widget_add_controller(GTK_WIDGET(window), before);
  // After it: a key the page left comes back from the engine and reaches here.
  GtkEventController* after = gtk_event_controller_key_new();
  signals_.connect<gboolean(GtkEventControllerKey*, guint, guint, GdkModifierType)>(
      after, "key-pressed", [this](GtkEventControllerKey* c, guint, guint, GdkModifierType) {
        return this->after(GTK_EVENT_CONTROLLER(c));
      });
  gtk_widget_add_controller(GTK_WIDGET(window), after);
  signals_.connect<gboolean(WebKitWebView*, WebKitUserMessage*)>(
      view.widget(), "user-message-received",
      [this](WebKitWebView*, WebKitUserMessage* m) { return message(m); });
}

ShellKeys::~ShellKeys() {
  signals_.disconnectAll();
  for (auto& [key, given] : given_) gdk_event_unref(given.first);
}

void ShellKeys::activate(const std::string& action) {
  g_action_group_activate_action(G_ACTION_GROUP(gtk_window_get_application(window_)), action.c_str(),
                                 nullptr);
}

gboolean ShellKeys::before(GtkEventController* controller) {
  GdkEvent* event = gtk_event_controller_get_current_event(controller);
  runAfter_ = nullptr;  // a mark left on an earlier key that did not come back this far
  if (!event || !ctrlOrAlt(event)) return FALSE;
  const auto key = reinterpret_cast<KeyRouter::Key>(event);
  const bool handedBack = given_.count(key) != 0;
  const Trigger* trigger = triggerOf(event);
  const std::string action = trigger ? trigger->action : std::string();
  GtkWidget* focus = gtk_window_get_focus(window_);
  const bool inPage = focus && (focus == page_ || gtk_widget_is_ancestor(focus, page_));
  // Cut, copy, paste and the like are the field's own there, never the page's.
  if (!inPage && !handedBack && trigger && trigger->edits && inShellText(focus)) return FALSE;
  switch (router_.arrived(key, !action.empty(), inPage || handedBack)) {
    case KeyRouter::Step::PassOn:
      if (!handedBack && inPage) given_[key] = {gdk_event_ref(event), action};
      return FALSE;
    case KeyRouter::Step::Run:
      if (!handedBack) {  // before the page has seen it
        activate(action);
        return TRUE;
      }
      // Left by the page: the engine expects to see it pass on its way back.
      runAfter_ = event;
      runAfterAction_ = action;
      return FALSE;
    case KeyRouter::Step::Swallow:
      runAfter_ = event;
      runAfterAction_.clear();
      return FALSE;
  }
  return FALSE;
}

gboolean ShellKeys::after(GtkEventController* controller) {
  GdkEvent* event = gtk_event_controller_get_current_event(controller);
  if (!event || event != runAfter_) return FALSE;
  runAfter_ = nullptr;
  if (!runAfterAction_.empty()) activate(runAfterAction_);
  return TRUE;
}

gboolean ShellKeys::message(WebKitUserMessage* message) {
  const char* name = webkit_user_message_get_name(message);
  if (g_strcmp0(name, Identity::keyMessage) == 0) {
    router_.seen();
    return TRUE;
  }
  if (g_strcmp0(name, Identity::focusMessage) != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ss)"))) return TRUE;
  const char *url = nullptr, *origin = nullptr;
  g_variant_get(params, "(&s&s)", &url, &origin);
  router_.focused(Server::trusts({url, origin}, services_.settings));
  return TRUE;
}

}  // namespace velmora::gtk
