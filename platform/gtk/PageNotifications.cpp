// The page's notifications: the permission asked once per origin and kept in
// GSettings ("notification-permissions"), and what the page shows handed to
// GApplication's notifications, whose clicks reach the page. Decisions are in
// shell/Notifications.
#include <adwaita.h>
#include <glib/gi18n.h>

#include <map>
#include <memory>

#include "app/Identity.hpp"
#include "platform/gtk/Application.hpp"
#include "platform/gtk/CallReports.hpp"
#include "platform/gtk/GSettingsDefaults.hpp"
#include "shell/Notifications.hpp"

namespace velmora::gtk {
namespace {

// Holds a dictionary from origin to whether it is allowed; an origin that is missing has no answer
// kept.
constexpr char keptKey[] = "notification-permissions";
// Registered under this bare name in the application's action map; the desktop notification refers
// to it with the "app." prefix.
constexpr char clickedAction[] = "notification-clicked";

// What the handlers in this file share. It is attached to the web view, which deletes it, and the
// handlers refer to it without owning it.
struct PageNotifications {
  Application& a;
  GSettings* settings = nullptr;  // null without a schema that has the key: nothing is kept
  Notifications::Requests requests;
  std::optional<Notifications::Backend> backend;  // as GApplication chose at the first notification
  std::map<guint64, WebKitNotification*> shown;   // referenced while shown

  // GSettings ends the program when asked for a key its schema lacks, so the key is looked up
  // first and the settings are dropped if it is missing.
  explicit PageNotifications(Application& app) : a(app) {
    settings = newApplicationSettings();
    if (!settings) return;
    g_autoptr(GSettingsSchema) schema = nullptr;
    g_object_get(settings, "settings-schema", &schema, nullptr);
    if (!schema || !g_settings_schema_has_key(schema, keptKey)) g_clear_object(&settings);
  }
  ~PageNotifications() {
    for (auto& [id, n] : shown) g_object_unref(n);
    g_clear_object(&settings);
  }

  const platform::Defaults& defaults() const { return a.services->settings; }

  // Reads the stored answers anew on each call; without settings the map is empty. The origin is
  // borrowed from the variant and copied into the map's key.
  Notifications::Kept kept() const {
    Notifications::Kept k;
    if (!settings) return k;
    g_autoptr(GVariant) value = g_settings_get_value(settings, keptKey);
    GVariantIter iter;
    g_variant_iter_init(&iter, value);
    const char* origin = nullptr;
    gboolean allowed = FALSE;
    while (g_variant_iter_next(&iter, "{&sb}", &origin, &allowed)) k[origin] = allowed != FALSE;
    return k;
  }

  // Replaces the whole stored dictionary, so callers start from kept() and pass back the complete
  // map, or the answers for other origins would be lost.
  void keep(const Notifications::Kept& k) {
    if (!settings) return;
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sb}"));
    for (const auto& [origin, allowed] : k) g_variant_builder_add(&b, "{sb}", origin.c_str(), allowed);
    g_settings_set_value(settings, keptKey, g_variant_builder_end(&b));
  }

  // Worked out on each call instead of being remembered, so a permission that is forgotten or
  // changed counts from the next request or notification.
  Notifications::Permission permission() const { return Notifications::permissionOf(kept(), defaults()); }
};

// The caller owns both the list and the origins in it, and frees them as initialize does.
GList* originsOf(const std::vector<std::string>& origins) {
  GList* list = nullptr;
  for (const std::string& o : origins)
    list = g_list_append(list, webkit_security_origin_new_for_uri(o.c_str()));
  return list;
}

// Tells the engine the permissions already known when it asks for them, so a page can read its
// state without a new request.
void initialize(WebKitWebContext* context, PageNotifications& p) {
  const auto initial = Notifications::initial(p.kept(), p.defaults());
  GList* allowed = originsOf(initial.allowed);
  GList* denied = originsOf(initial.denied);
  webkit_web_context_initialize_notification_permissions(context, allowed, denied);
  g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
  g_list_free_full(denied, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

// Passes on the reports of the page's asking: `entered` notes the sender and `left` the end of the
// call. Requests uses these when onPermission puts a request to it.
gboolean onMessage(WebKitUserMessage* message, PageNotifications& p) {
  return readCallReport(
      message, Identity::notificationAsk,
      [&p](const Server::Sender& sender) { p.requests.entered(sender, p.defaults()); },
      [&p] { p.requests.left(); });
}

// Shows the question and returns at once; the request is settled later, in the response handler.
void ask(WebKitPermissionRequest* request, PageNotifications& p) {
  GtkWindow* parent = p.a.window->widget();
  // Translators: %s is a host name, such as notes.example.com
  g_autofree char* heading =
      g_strdup_printf(_("Allow notifications from %s?"), Notifications::hostShown(p.defaults()).c_str());
  // A hidden window can't carry the dialog, so the dialog then stands on its own.
  GtkWidget* box = adw_message_dialog_new(gtk_widget_get_visible(GTK_WIDGET(parent)) ? parent : nullptr,
                                          heading, _("The page can then show notifications on the desktop."));
  AdwMessageDialog* dialog = ADW_MESSAGE_DIALOG(box);
  gtk_window_set_title(GTK_WINDOW(box), heading);
  adw_message_dialog_add_response(dialog, "deny", _("Don't Allow"));
  adw_message_dialog_add_response(dialog, "allow", _("Allow"));
  adw_message_dialog_set_response_appearance(dialog, "allow", ADW_RESPONSE_SUGGESTED);
  adw_message_dialog_set_default_response(dialog, "allow");
  // Escape and the window's close answer as "Don't Allow".
  adw_message_dialog_set_close_response(dialog, "deny");
  gtk_window_set_modal(GTK_WINDOW(box), TRUE);
  // Keeps the request alive until the user answers, which is after the signal that brought it has
  // returned. The response handler releases it.
  g_object_ref(request);
  Connections::attach<void(AdwMessageDialog*, const char*)>(
      box, "response", [request, &p](AdwMessageDialog*, const char* response) {
        const bool allowed = g_strcmp0(response, "allow") == 0;
        // Stored before the engine is told, because onShow checks the stored permission and the
        // page may show a notification as soon as it is allowed.
        p.keep(Notifications::answered(p.kept(), p.defaults(), allowed));
        p.requests.questionDone();
        if (allowed)
          webkit_permission_request_allow(request);
        else
          webkit_permission_request_deny(request);
        g_object_unref(request);
      });
  gtk_window_present(GTK_WINDOW(box));
}

// Lets Requests choose between allowing, refusing and asking. TRUE tells WebKit that the request
// is taken care of, also when the dialog has yet to answer it.
gboolean onPermission(WebKitPermissionRequest* request, PageNotifications& p) {
  // Uses the same monotonic clock as the presses recorded in connectNotifications, so the two
  // times can be compared.
  switch (p.requests.request(p.permission(), g_get_monotonic_time())) {
    case Notifications::Answer::Allow:
      webkit_permission_request_allow(request);
      break;
    case Notifications::Answer::Deny:
      g_debug("Refused a notification request");
      webkit_permission_request_deny(request);
      break;
    case Notifications::Answer::Ask:
      ask(request, p);
      break;
  }
  return TRUE;
}

// Gathers the two facts backendOf decides on: whether the portal is wanted, in a Flatpak or with
// GTK_USE_PORTAL set to exactly "1", and whether org.gtk.Notifications has an owner on the bus.
// The bus call blocks, which is why onShow keeps the result.
Notifications::Backend backendNow(GApplication* app) {
  const char* portal = g_getenv("GTK_USE_PORTAL");
  const bool portalWanted = g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS) || g_strcmp0(portal, "1") == 0;
  bool owned = false;
  if (GDBusConnection* bus = g_application_get_dbus_connection(app)) {
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
        g_variant_new("(s)", "org.gtk.Notifications"), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr);
    // The bus answers with an error when nobody owns the name, so having a reply at all is the
    // answer.
    owned = reply != nullptr;
  }
  return Notifications::backendOf(portalWanted, owned);
}

// Hands a notification from the page to the desktop and remembers it by its id, so that a click
// can find it again. It returns TRUE even when it shows nothing, which keeps WebKit from showing
// the notification itself.
gboolean onShow(WebKitNotification* n, PageNotifications& p) {
  // Taken back since the engine was told: nothing more reaches the desktop.
  if (p.permission() != Notifications::Permission::Granted) return TRUE;
  GApplication* app = G_APPLICATION(p.a.app);
  if (!p.backend) p.backend = backendNow(app);
  const guint64 id = webkit_notification_get_id(n);
  const char* title = webkit_notification_get_title(n);
  const char* body = webkit_notification_get_body(n);
  const auto s = Notifications::shown(title ? title : "", body ? body : "", *p.backend);
  g_autoptr(GNotification) desktop = g_notification_new(s.title.c_str());
  if (!s.body.empty()) g_notification_set_body(desktop, s.body.c_str());
  g_autoptr(GIcon) icon = g_themed_icon_new(Identity::applicationId);
  g_notification_set_icon(desktop, icon);
  // The id travels as the action's target: a click on notification 7 activates the action with the
  // uint64 7, and onClicked looks up shown[7]. The "t" has to match the type the action is
  // registered with.
  g_notification_set_default_action_and_target(desktop, (std::string("app.") + clickedAction).c_str(), "t",
                                               id);
  const std::string desktopId = Notifications::desktopId(id);
  // Sending again under the same desktop id replaces the notification there instead of adding a
  // second one.
  g_application_send_notification(app, desktopId.c_str(), desktop);
  // Only the first showing of an id takes a reference and connects "closed"; doing so again would
  // leave a reference that nothing releases.
  if (!p.shown.count(id)) {
    p.shown[id] = WEBKIT_NOTIFICATION(g_object_ref(n));
    // The page's close(), or the page gone.
    Connections::attach<void(WebKitNotification*)>(
        n, "closed", [&p, app, id, desktopId](WebKitNotification*) {
          g_application_withdraw_notification(app, desktopId.c_str());
          auto found = p.shown.find(id);
          if (found == p.shown.end()) return;
          // Taken out of the map before the reference is dropped, so the map doesn't hold a
          // pointer to an object that may be gone.
          WebKitNotification* gone = found->second;
          p.shown.erase(found);
          g_object_unref(gone);
        });
  }
  return TRUE;
}

// A click for an id that isn't in `shown`, such as that of a notification the page has closed, is
// ignored.
void onClicked(GVariant* target, PageNotifications& p) {
  if (!target || !g_variant_is_of_type(target, G_VARIANT_TYPE_UINT64)) return;
  const auto found = p.shown.find(g_variant_get_uint64(target));
  if (found == p.shown.end()) return;
  // Back as a second start brings it: shown, un-minimised, in front.
  if (p.a.delegate) p.a.delegate->shouldHandleReopen();
  webkit_notification_clicked(found->second);
}

}  // namespace

void connectNotifications(Application& a) {
  WebKitWebView* view = a.view->widget();
  auto* p = new PageNotifications(a);
  // Ties the shared state to the view under a name, by which the two functions at the end of this
  // file find it again.
  g_object_set_data_full(G_OBJECT(view), "velmora-notifications", p,
                         [](gpointer data) { delete static_cast<PageNotifications*>(data); });
  Connections& signals = a.shellSignals;
  WebKitWebContext* context = webkit_web_view_get_context(view);
  signals.connect<void(WebKitWebContext*)>(context, "initialize-notification-permissions",
                                           [p](WebKitWebContext* c) { initialize(c, *p); });
  signals.connect<gboolean(WebKitWebView*, WebKitUserMessage*)>(
      view, "user-message-received", [p](WebKitWebView*, WebKitUserMessage* m) { return onMessage(m, *p); });
  signals.connect<gboolean(WebKitWebView*, WebKitNotification*)>(
      view, "show-notification", [p](WebKitWebView*, WebKitNotification* n) { return onShow(n, *p); });
  // Watches input in the capture phase, before the page handles it, so a press is recorded by the
  // time the page's script asks because of it. The handler returns FALSE, and the event goes on to
  // the page.
  GtkEventController* presses = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(presses, GTK_PHASE_CAPTURE);
  signals.connect<gboolean(GtkEventController*, GdkEvent*)>(
      presses, "event", [p](GtkEventController*, GdkEvent* e) {
        switch (gdk_event_get_event_type(e)) {
          case GDK_BUTTON_PRESS:
          case GDK_TOUCH_BEGIN:
            p->requests.pressed(g_get_monotonic_time());
            break;
          case GDK_KEY_PRESS:
            // Shift or Ctrl alone doesn't count as a press.
            if (!gdk_key_event_is_modifier(e)) p->requests.pressed(g_get_monotonic_time());
            break;
          default:
            break;
        }
        return FALSE;
      });
  // The view takes over the controller, so it isn't released here, unlike the action below, of
  // which the action map holds a reference of its own.
  gtk_widget_add_controller(GTK_WIDGET(view), presses);
  GSimpleAction* clicked = g_simple_action_new(clickedAction, G_VARIANT_TYPE_UINT64);
  signals.connect<void(GSimpleAction*, GVariant*)>(clicked, "activate",
                                                   [p](GSimpleAction*, GVariant* t) { onClicked(t, *p); });
  g_action_map_add_action(G_ACTION_MAP(a.app), G_ACTION(clicked));
  g_object_unref(clicked);
}

// Entry point for the application's permission handling. Without the shared state on the view
// nobody could ask or keep an answer, so the request is refused.
gboolean askNotificationPermission(WebKitPermissionRequest* request, Application& a) {
  auto* p =
      static_cast<PageNotifications*>(g_object_get_data(G_OBJECT(a.view->widget()), "velmora-notifications"));
  if (!p) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  return onPermission(request, *p);
}

// Removes the answer for the current settings from the stored ones. The engine isn't told here,
// but onShow checks the stored permission each time.
void forgetNotificationPermission(Application& a) {
  auto* p =
      static_cast<PageNotifications*>(g_object_get_data(G_OBJECT(a.view->widget()), "velmora-notifications"));
  if (p) p->keep(Notifications::forgotten(p->kept(), p->defaults()));
}

}  // namespace velmora::gtk
