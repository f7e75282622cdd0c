#include "NotificationReports.hpp"

#include <webkit/webkit-web-process-extension.h>

#include "app/Identity.hpp"
#include "scripts/notificationWrapper.hpp"

namespace {

// Runs in the page world before any page script. requestPermission is
// replaced by a function that tells the UI process before and after the
// engine's own, with the document's URL and the engine's origin getter taken
// now, before the page can shadow either. The property cannot be changed
// later, and every frame gets its own, so no document reaches the engine's
// function without being told.
constexpr const char* wrapperSource = velmora::scripts::notificationWrapper;

void tell(const char* url, const char* origin, gboolean entering, gpointer data) {
  g_autoptr(WebKitWebPage) page = WEBKIT_WEB_PAGE(g_weak_ref_get(static_cast<GWeakRef*>(data)));
  if (!page) return;
  g_autofree char* validUrl = g_utf8_make_valid(url ? url : "", -1);
  g_autofree char* validOrigin = g_utf8_make_valid(origin ? origin : "null", -1);
  // The same connection as the engine's request: the UI process sees both in order.
  webkit_web_page_send_message_to_view(
      page,
      webkit_user_message_new(velmora::Identity::notificationAsk,
                              g_variant_new("(ssb)", validUrl, validOrigin, entering)),
      nullptr, nullptr, nullptr);
}

void freePage(gpointer data) {
  auto* ref = static_cast<GWeakRef*>(data);
  g_weak_ref_clear(ref);
  delete ref;
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
  auto* ref = new GWeakRef;
  g_weak_ref_init(ref, page);
  g_autoptr(JSCValue) function =
      jsc_value_new_function(context, nullptr, G_CALLBACK(tell), ref, freePage, G_TYPE_NONE, 3, G_TYPE_STRING,
                             G_TYPE_STRING, G_TYPE_BOOLEAN);
  g_autoptr(JSCValue) wrapper = jsc_context_evaluate(context, wrapperSource, -1);
  if (wrapper && jsc_value_is_function(wrapper)) {
    // A window object kept for a new document of its origin keeps its first wrapper: this one then
    // fails to replace it.
    g_autoptr(JSCValue) result = jsc_value_function_call(wrapper, JSC_TYPE_VALUE, function, G_TYPE_NONE);
  }
  jsc_context_clear_exception(context);
}

}  // namespace

void watchNotificationRequests() {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(onWindowObjectCleared), nullptr);
}
