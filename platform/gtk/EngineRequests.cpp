// Requests the engine raises by itself for any frame (permissions, a
// server's 401, print), and the end of the documents that made them, answered as the shell's rules say rather
// than left to the engine's defaults, which grant some and draw their own sign-in overlay.
#include <adwaita.h>

#include <optional>
#include <string>

#include "platform/gtk/Application.hpp"
#include "shell/Permissions.hpp"
#include "shell/SignIn.hpp"

namespace velmora::gtk {
namespace {

// ---- permissions ----

Permissions::Kind kindOf(WebKitPermissionRequest* r) {
  using Permissions::Kind;
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(r)) return Kind::Geolocation;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(r)) return Kind::Notification;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(r)) return Kind::UserMedia;
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(r)) return Kind::PointerLock;
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(r)) return Kind::DeviceInfo;
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(r)) return Kind::MediaKeySystem;
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(r)) return Kind::WebsiteDataAccess;
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(r)) return Kind::Clipboard;
  // Request types not named above still go through Permissions::decide, as Other.
  return Kind::Other;
}

// Answers a request by the shell's rules. TRUE tells the engine that it has been dealt with; FALSE
// leaves it to the engine's default handling. Notification requests are sent to
// askNotificationPermission by the signal handler and do not come through here.
gboolean onPermission(WebKitPermissionRequest* request) {
  const auto kind = kindOf(request);
  // No request names the document that made it; a storage access request
  // names sites, never the page origin's own document.
  switch (Permissions::decide(kind, Permissions::Sender::Unknown)) {
    case Permissions::Decision::Engine:
      return FALSE;
    case Permissions::Decision::Allow:
      webkit_permission_request_allow(request);
      return TRUE;
    case Permissions::Decision::Deny:
      g_debug("Refused a %s request", std::string(Permissions::nameOf(kind)).c_str());
      webkit_permission_request_deny(request);
      return TRUE;
  }
  // Reached only if decide returns a value outside the three cases; the engine then handles the
  // request.
  return FALSE;
}

// ---- sign-in ----

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, Application& a) {
  // Commit is when the new document replaces the old one, so state tied to the old page is dropped
  // here and not at the start, when that page is still showing.
  if (event == WEBKIT_LOAD_COMMITTED) {
    a.pageDialogs.loaded();
    // The documents that asked for unlocks are gone with the page.
    if (a.vault) a.vault->documentsGone();
  }
  // mainFrameLoad holds the address of a main frame load only while it is on its way. A start at
  // /a redirected to /b leaves /b, and the commit clears it. onAuthenticate passes it to
  // SignIn::decide, so a challenge that comes after the commit is judged with no pending address.
  const char* uri = webkit_web_view_get_uri(view);
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED)
    a.mainFrameLoad = std::string(uri ? uri : "");
  else
    a.mainFrameLoad.reset();
}

SignIn::Challenge challengeOf(WebKitAuthenticationRequest* request) {
  SignIn::Challenge c;
  // The protocol and host strings belong to the origin, which is released at the end of this
  // block, so they are copied into the challenge. Without an origin the fields keep their
  // defaults.
  if (g_autoptr(WebKitSecurityOrigin) origin = webkit_authentication_request_get_security_origin(request)) {
    const char* scheme = webkit_security_origin_get_protocol(origin);
    const char* host = webkit_security_origin_get_host(origin);
    c.scheme = scheme ? scheme : "";
    c.host = host ? host : "";
    c.port = webkit_security_origin_get_port(origin);
  }
  c.forProxy = webkit_authentication_request_is_for_proxy(request) != FALSE;
  return c;
}

GtkWidget* entryRow(GtkWidget* entry, const std::string& name) {
  // The visible label is a separate widget with no link to the entry, so the entry is given the
  // same text as its accessible name.
  gtk_accessible_update_property(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
  GtkWidget* label = gtk_label_new(name.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_box_append(GTK_BOX(row), label);
  gtk_box_append(GTK_BOX(row), entry);
  return row;
}

// Shows the sign-in dialog and returns at once; the request is answered later, from the dialog's
// response. Closing the dialog counts as "cancel", so that too gives the engine an answer.
void ask(WebKitAuthenticationRequest* request, const SignIn::Challenge& challenge, GtkWindow* parent) {
  const SignIn::Texts texts = SignIn::textsFor(challenge);
  GtkWidget* box = adw_message_dialog_new(parent, texts.heading.c_str(), texts.body.c_str());
  AdwMessageDialog* dialog = ADW_MESSAGE_DIALOG(box);
  gtk_window_set_title(GTK_WINDOW(box), texts.heading.c_str());  // what the window list shows
  GtkWidget* user = gtk_entry_new();
  GtkWidget* password = gtk_password_entry_new();
  gtk_password_entry_set_show_peek_icon(GTK_PASSWORD_ENTRY(password), TRUE);
  gtk_entry_set_activates_default(GTK_ENTRY(user), TRUE);
  // GtkPasswordEntry has no setter function for this, only the property. With it, Enter in either
  // field triggers the default response, "sign-in".
  g_object_set(password, "activates-default", TRUE, nullptr);
  GtkWidget* fields = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_box_append(GTK_BOX(fields), entryRow(user, texts.user));
  gtk_box_append(GTK_BOX(fields), entryRow(password, texts.password));
  adw_message_dialog_set_extra_child(dialog, fields);
  adw_message_dialog_add_response(dialog, "cancel", texts.cancel.c_str());
  adw_message_dialog_add_response(dialog, "sign-in", texts.signIn.c_str());
  adw_message_dialog_set_response_appearance(dialog, "sign-in", ADW_RESPONSE_SUGGESTED);
  adw_message_dialog_set_default_response(dialog, "sign-in");
  adw_message_dialog_set_close_response(dialog, "cancel");
  gtk_window_set_modal(GTK_WINDOW(box), TRUE);
  gtk_accessible_update_property(GTK_ACCESSIBLE(box), GTK_ACCESSIBLE_PROPERTY_LABEL, texts.heading.c_str(),
                                 GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, texts.body.c_str(), -1);
  // The request must last until the user responds, well after the engine's signal has returned, so
  // the dialog's handlers rely on a reference of their own.
  g_object_ref(request);
  // The engine gives up on the request when its load goes (a navigation, the web process ended).
  const gulong cancelled = Connections::attach<void(WebKitAuthenticationRequest*)>(
      request, "cancelled", [box](WebKitAuthenticationRequest*) { gtk_window_destroy(GTK_WINDOW(box)); });
  Connections::attach<void(AdwMessageDialog*, const char*)>(
      box, "response", [request, user, password, cancelled](AdwMessageDialog*, const char* response) {
        // The user has decided, so a later "cancelled" must no longer destroy the dialog.
        g_signal_handler_disconnect(request, cancelled);
        if (g_strcmp0(response, "sign-in") == 0) {
          // The engine may reuse this credential for the rest of the session, but does not store
          // it permanently.
          g_autoptr(WebKitCredential) credential = webkit_credential_new(
              gtk_editable_get_text(GTK_EDITABLE(user)), gtk_editable_get_text(GTK_EDITABLE(password)),
              WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
          webkit_authentication_request_authenticate(request, credential);
        } else {
          // A null credential lets the load go on without signing in, so the server's own refusal
          // page can appear.
          webkit_authentication_request_authenticate(request, nullptr);
        }
        g_object_unref(request);
      });
  Connections::attach<void(GtkWidget*)>(box, "destroy", [request, cancelled](GtkWidget*) {
    // Gone without a response: the engine cancelled the request.
    if (g_signal_handler_is_connected(request, cancelled)) {
      g_signal_handler_disconnect(request, cancelled);
      g_object_unref(request);
    }
  });
  gtk_window_present(GTK_WINDOW(box));
  gtk_widget_grab_focus(user);
}

// Returns TRUE on both paths, which keeps the engine's own sign-in prompt away. The request is
// either answered here without a credential or left waiting on the dialog that ask puts up.
gboolean onAuthenticate(WebKitAuthenticationRequest* request, Application& a) {
  const SignIn::Challenge challenge = challengeOf(request);
  if (SignIn::decide(challenge, a.mainFrameLoad, a.services->settings) == SignIn::Answer::WithoutCredential) {
    webkit_authentication_request_authenticate(request, nullptr);
    return TRUE;
  }
  GtkWindow* w = a.window->widget();
  // A window that is not visible is no use as a parent, so the dialog then stands on its own.
  ask(request, challenge, gtk_widget_get_visible(GTK_WIDGET(w)) ? w : nullptr);
  return TRUE;
}

// ---- print ----

// A press on the page is what lets it print, once.
gboolean onInput(GdkEvent* event, Application& a) {
  // Only the start of a press counts. Releases, motion and scrolling do not, so moving the pointer
  // over a page never lets it print.
  switch (gdk_event_get_event_type(event)) {
    case GDK_BUTTON_PRESS:
    case GDK_KEY_PRESS:
    case GDK_TOUCH_BEGIN:
      a.pageDialogs.userInput(g_get_monotonic_time());
      break;
    default:
      break;
  }
  return FALSE;  // the page gets it as before
}

// TRUE stops the print operation; FALSE lets the engine go on to its dialog. The time comes from
// the same monotonic clock that onInput records presses with, so the two can be compared.
gboolean onPrint(Application& a) {
  if (a.pageDialogs.mayPrint(g_get_monotonic_time())) return FALSE;  // the engine's print dialog
  g_debug("Refused to print without a press on the page");
  return TRUE;
}

}  // namespace

// Connects the handlers above to the web view, which must already exist. They capture `a` by
// reference, so it has to outlive the connections in shellSignals. A second call would connect
// them all twice.
void connectEngineRequests(Application& a) {
  WebKitWebView* w = a.view->widget();
  Connections& signals = a.shellSignals;
  signals.connect<gboolean(WebKitWebView*, WebKitPermissionRequest*)>(
      w, "permission-request", [&a](WebKitWebView*, WebKitPermissionRequest* r) {
        if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(r)) return askNotificationPermission(r, a);
        return onPermission(r);
      });
  connectNotifications(a);
  signals.connect<void(WebKitWebView*, WebKitLoadEvent)>(
      w, "load-changed", [&a](WebKitWebView* v, WebKitLoadEvent e) { onLoadChanged(v, e, a); });
  signals.connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
      w, "web-process-terminated", [&a](WebKitWebView*, WebKitWebProcessTerminationReason) {
        // A web process that ended commits no load, so the vault is told here as well as in
        // onLoadChanged.
        if (a.vault) a.vault->documentsGone();
      });
  signals.connect<gboolean(WebKitWebView*, WebKitPrintOperation*)>(
      w, "print", [&a](WebKitWebView*, WebKitPrintOperation*) { return onPrint(a); });
  GtkEventController* input = gtk_event_controller_legacy_new();
  // In the capture phase the controller sees each event before the web view handles it, so a press
  // is recorded before the page can react to it by printing.
  gtk_event_controller_set_propagation_phase(input, GTK_PHASE_CAPTURE);
  signals.connect<gboolean(GtkEventController*, GdkEvent*)>(
      input, "event", [&a](GtkEventController*, GdkEvent* e) { return onInput(e, a); });
  // The view takes ownership of the controller, so it is not released here.
  gtk_widget_add_controller(GTK_WIDGET(w), input);
  signals.connect<gboolean(WebKitWebView*, WebKitLoadEvent, char*, GError*)>(
      w, "load-failed", [&a](WebKitWebView*, WebKitLoadEvent, char*, GError*) -> gboolean {
        // A load can fail before it commits; its address must not stay behind and be matched
        // against later challenges. FALSE still lets the engine show its error page.
        a.mainFrameLoad.reset();
        return FALSE;
      });
  signals.connect<gboolean(WebKitWebView*, WebKitAuthenticationRequest*)>(
      w, "authenticate",
      [&a](WebKitWebView*, WebKitAuthenticationRequest* r) { return onAuthenticate(r, a); });
}

}  // namespace velmora::gtk
