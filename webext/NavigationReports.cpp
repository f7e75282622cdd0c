#include "NavigationReports.hpp"

#include <webkit/webkit-web-process-extension.h>

#include "app/Identity.hpp"
#include "scripts/navigationHide.hpp"
#include "scripts/navigationWatcher.hpp"

namespace {

// Runs in a world of its own, before any page script, in the main frame only.
// The engine fires "navigate" there for every navigation of the main frame
// that its own document (or one of its origin) starts: a link, a form, a
// script. It never fires it for one another site's frame starts (top.location
// from a foreign iframe), nor for a subframe's.
constexpr const char* watcherSource = velmora::scripts::navigationWatcher;

// The engine's navigation interface exists for the watcher; pages go on
// without it, as before it was switched on.
constexpr const char* hideSource = velmora::scripts::navigationHide;

void tell(const char* url, gpointer page) {
  g_autoptr(WebKitWebPage) held = WEBKIT_WEB_PAGE(g_weak_ref_get(static_cast<GWeakRef*>(page)));
  if (!held || !url) return;
  webkit_web_page_send_message_to_view(
      held, webkit_user_message_new(velmora::Identity::navigationMessage, g_variant_new("(s)", url)), nullptr,
      nullptr, nullptr);
}

void freePage(gpointer page) {
  g_weak_ref_clear(static_cast<GWeakRef*>(page));
  g_free(page);
}

void onWindowObjectCleared(WebKitScriptWorld* pageWorld, WebKitWebPage* page, WebKitFrame* frame,
                           gpointer data) {
  {
    g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, pageWorld);
    g_autoptr(JSCValue) result = jsc_context_evaluate(context, hideSource, -1);
    jsc_context_clear_exception(context);
  }
  if (!webkit_frame_is_main_frame(frame)) return;
  auto* world = static_cast<WebKitScriptWorld*>(data);
  g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
  auto* weak = g_new0(GWeakRef, 1);
  g_weak_ref_init(weak, page);
  g_autoptr(JSCValue) function = jsc_value_new_function(context, nullptr, G_CALLBACK(tell), weak, freePage,
                                                        G_TYPE_NONE, 1, G_TYPE_STRING);
  g_autoptr(JSCValue) watcher = jsc_context_evaluate(context, watcherSource, -1);
  if (watcher && jsc_value_is_function(watcher)) {
    g_autoptr(JSCValue) result = jsc_value_function_call(watcher, JSC_TYPE_VALUE, function, G_TYPE_NONE);
  }
  jsc_context_clear_exception(context);
}

}  // namespace

void reportNavigations() {
  // Kept for the life of the process.
  WebKitScriptWorld* world = webkit_script_world_new_with_name("velmora-navigation");
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(onWindowObjectCleared), world);
}
