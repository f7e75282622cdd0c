/*
 * Keeps track of which document is inside a dialog call or raising an unload event, from messages
 * the web process sends. Each message is tried against one report name and then the other; the
 * reader that recognises it unpacks it and calls back into a.dialogCallers. A committed load or an
 * ended web process resets that state.
 */
#include "platform/gtk/CallReports.hpp"

#include "app/Identity.hpp"
#include "platform/gtk/Application.hpp"

namespace velmora::gtk {

bool readCallReport(WebKitUserMessage* message, const char* name,
                    const std::function<void(const Server::Sender&)>& entered,
                    const std::function<void()>& left) {
  if (g_strcmp0(webkit_user_message_get_name(message), name) != 0) return false;
  GVariant* params = webkit_user_message_get_parameters(message);
  // A message of the right name but the wrong shape is still claimed: true stops the search, and
  // neither callback runs.
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ssb)"))) return true;
  const char *url = nullptr, *origin = nullptr;
  gboolean entering = FALSE;
  g_variant_get(params, "(&s&sb)", &url, &origin, &entering);
  if (entering)
    entered({url, origin});
  else
    left();
  return true;
}

void connectDialogCallers(Application& a) {
  WebKitWebView* view = a.view->widget();
  Connections& signals = a.shellSignals;
  signals.connect<gboolean(WebKitWebView*, WebKitUserMessage*)>(
      view, "user-message-received", [&a](WebKitWebView*, WebKitUserMessage* m) {
        // The || tries the second name only if the first did not match. Leaving is ignored for
        // unload reports, hence the empty callback.
        return readCallReport(
                   m, Identity::dialogAsk, [&a](const Server::Sender& s) { a.dialogCallers.entered(s); },
                   [&a] { a.dialogCallers.left(); }) ||
               readCallReport(
                   m, Identity::unloadAsk, [&a](const Server::Sender& s) { a.dialogCallers.unloading(s); },
                   [] {});
      });
  // A page gone in the middle of a call never says it left.
  signals.connect<void(WebKitWebView*, WebKitLoadEvent)>(view, "load-changed",
                                                         [&a](WebKitWebView*, WebKitLoadEvent e) {
                                                           if (e == WEBKIT_LOAD_COMMITTED)
                                                             a.dialogCallers = {};
                                                         });
  signals.connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
      view, "web-process-terminated",
      [&a](WebKitWebView*, WebKitWebProcessTerminationReason) { a.dialogCallers = {}; });
}

}  // namespace velmora::gtk
