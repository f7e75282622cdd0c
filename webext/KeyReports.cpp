#include "KeyReports.hpp"

#include <webkit/webkit-web-process-extension.h>

#include "app/Identity.hpp"

namespace {

// Runs before any page script, in a world the page cannot see into: its
// listeners come first, and window.origin is the engine's own there.
constexpr char watcherSource[] = R"JS(
(function (tell) {
  'use strict';
  addEventListener('focus', () => tell('focus', location.href, String(window.origin)), true);
  const modifiers = new Set(['Control', 'Alt', 'AltGraph', 'Shift', 'Meta', 'OS']);
  addEventListener('keydown', (e) => {
    if ((e.ctrlKey || e.altKey) && !modifiers.has(e.key)) tell('key', '', '');
  }, true);
})
)JS";

void tell(const char* kind, const char* url, const char* origin, gpointer data) {
  g_autoptr(WebKitWebPage) page = WEBKIT_WEB_PAGE(g_weak_ref_get(static_cast<GWeakRef*>(data)));
  if (!page || !kind) return;
  WebKitUserMessage* message =
      g_strcmp0(kind, "focus") == 0
          ? webkit_user_message_new(velmora::Identity::focusMessage,
                                    g_variant_new("(ss)", url ? url : "", origin ? origin : "null"))
          : webkit_user_message_new(velmora::Identity::keyMessage, nullptr);
  webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
}

void freePage(gpointer data) {
  auto* ref = static_cast<GWeakRef*>(data);
  g_weak_ref_clear(ref);
  g_free(ref);
}

// Every document clears the page world's window object; the watcher goes
// into its own world's then.
void onWindowObjectCleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer data) {
  auto* world = static_cast<WebKitScriptWorld*>(data);
  g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
  auto* ref = g_new0(GWeakRef, 1);
  g_weak_ref_init(ref, page);
  g_autoptr(JSCValue) function =
      jsc_value_new_function(context, nullptr, G_CALLBACK(tell), ref, freePage, G_TYPE_NONE, 3, G_TYPE_STRING,
                             G_TYPE_STRING, G_TYPE_STRING);
  g_autoptr(JSCValue) watcher = jsc_context_evaluate(context, watcherSource, -1);
  if (watcher && jsc_value_is_function(watcher)) {
    g_autoptr(JSCValue) result = jsc_value_function_call(watcher, JSC_TYPE_VALUE, function, G_TYPE_NONE);
  }
  jsc_context_clear_exception(context);
}

}  // namespace

void watchKeys() {
  // Kept for the life of the process.
  WebKitScriptWorld* world = webkit_script_world_new_with_name("velmora-keys");
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(onWindowObjectCleared), world);
}
