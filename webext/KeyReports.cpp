#include "KeyReports.hpp"

#include <webkit/webkit-web-process-extension.h>

#include "app/Identity.hpp"
#include "scripts/keyWatcher.hpp"

#include <unordered_map>

namespace {

// Runs before any page script, in a world the page cannot see into: its
// listeners come first, and window.origin is the engine's own there.
constexpr const char* watcherSource = velmora::scripts::keyWatcher;

// The engine keeps a window object when an initial blank document is
// replaced by one of the same origin, and the listeners of the blank
// document's watcher with it: only each frame's latest watcher tells, so that
// a key is told once.
auto* latest = new std::unordered_map<guint64, guint64>();  // frame id -> watcher; never freed
guint64 watchers = 0;

struct Watcher {
  GWeakRef page;
  guint64 frame;
  guint64 id;
};

void tell(const char* kind, const char* url, const char* origin, gpointer data) {
  auto* watcher = static_cast<Watcher*>(data);
  auto found = latest->find(watcher->frame);
  if (found == latest->end() || found->second != watcher->id) return;
  g_autoptr(WebKitWebPage) page = WEBKIT_WEB_PAGE(g_weak_ref_get(&watcher->page));
  if (!page || !kind) return;
  WebKitUserMessage* message =
      g_strcmp0(kind, "focus") == 0
          ? webkit_user_message_new(velmora::Identity::focusMessage,
                                    g_variant_new("(ss)", url ? url : "", origin ? origin : "null"))
          : webkit_user_message_new(velmora::Identity::keyMessage, nullptr);
  webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
}

void freeWatcher(gpointer data) {
  auto* watcher = static_cast<Watcher*>(data);
  auto found = latest->find(watcher->frame);
  if (found != latest->end() && found->second == watcher->id) latest->erase(found);
  g_weak_ref_clear(&watcher->page);
  delete watcher;
}

// Every document clears the page world's window object; the watcher goes
// into its own world's then.
void onWindowObjectCleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer data) {
  auto* world = static_cast<WebKitScriptWorld*>(data);
  g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
  auto* told = new Watcher{{}, webkit_frame_get_id(frame), ++watchers};
  g_weak_ref_init(&told->page, page);
  (*latest)[told->frame] = told->id;
  g_autoptr(JSCValue) function =
      jsc_value_new_function(context, nullptr, G_CALLBACK(tell), told, freeWatcher, G_TYPE_NONE, 3,
                             G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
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
