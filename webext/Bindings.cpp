// Installs the handlers in each new window object and keeps what each binding speaks for.
#include "Binding.hpp"

#include <unordered_map>

#include "BridgeMessages.hpp"
#include "TitlebarReports.hpp"
#include "app/Identity.hpp"
#include "bridge/Url.hpp"
#include "scripts/bridgeInstaller.hpp"

namespace {

constexpr const char* bridgeProperty = velmora::Identity::bridgeProperty;  // defined by the installer

// Runs in the page world when the window object is cleared, before any page script, and is the
// only holder of the native sender: page code can reach the handler but never `send` itself.
// Everything created here hangs off a non-configurable window property, because WebKit drops and
// recreates the wrappers of its own window.webkit objects when nothing references them, taking any
// property added to them along. Returns the window's origin.
constexpr const char* installerSource = velmora::scripts::bridgeInstaller;

guint64 nextBindingId = 1;
// Bindings by id, so that a window object reused for a new document can be pointed at it.
// Never destroyed: bindings may still be finalized while the process exits.
auto* bindings = new std::unordered_map<guint64, Binding*>();

void releaseBinding(gpointer data) { delete static_cast<Held*>(data); }

// The id of the bridge already installed on this window object, or 0. Only the installer can have
// defined the property (it runs before any script, and the property is non-configurable), so its
// value can be trusted.
guint64 installedBridgeId(JSCContext* context) {
  JSCValue* global = jsc_context_get_global_object(context);
  JSCValue* bridge = jsc_value_object_get_property(global, bridgeProperty);
  guint64 id = 0;
  if (bridge && jsc_value_is_object(bridge)) {
    JSCValue* value = jsc_value_object_get_property(bridge, "id");
    if (value && jsc_value_is_number(value)) id = static_cast<guint64>(jsc_value_to_double(value));
    g_clear_object(&value);
  }
  g_clear_object(&bridge);
  g_object_unref(global);
  jsc_context_clear_exception(context);
  return id;
}

// WebKit keeps the window object when an initial about:blank document is replaced by a same-origin
// one, and the handler installed for the blank document cannot be redefined. Point its binding at
// the new document instead, but only within the window's origin: whoever holds that function could
// already act for this origin. Anything else keeps its old URL, which the UI refuses.
void rebind(guint64 id, const char* url, WebKitWebPage* page) {
  auto found = bindings->find(id);
  if (found == bindings->end()) return;
  Binding* binding = found->second;
  const auto document = velmora::Url::parse(url ? url : ""),
             window = velmora::Url::parse(binding->windowOrigin);
  if (!document || !window || !document->sameOrigin(*window)) return;
  g_free(binding->documentUrl);
  binding->documentUrl = g_utf8_make_valid(url, -1);
  g_weak_ref_set(&binding->page, page);
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  const char* url = webkit_frame_get_uri(frame);
  if (!url) url = "";
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  if (guint64 existing = installedBridgeId(context)) {
    rebind(existing, url, page);
    g_object_unref(context);
    return;
  }

  auto binding = std::make_shared<Binding>();
  binding->id = nextBindingId++;
  binding->documentUrl = g_utf8_make_valid(url, -1);
  binding->mainFrame = webkit_frame_is_main_frame(frame);
  g_weak_ref_set(&binding->page, page);
  (*bindings)[binding->id] = binding.get();

  JSCValue* send = jsc_value_new_function_variadic(context, nullptr, G_CALLBACK(nativeSend),
                                                   new Held(binding), releaseBinding, G_TYPE_BOOLEAN);
  JSCValue* sendTitlebar = jsc_value_new_function_variadic(context, nullptr, G_CALLBACK(nativeSendTitlebar),
                                                           new Held(binding), releaseBinding, G_TYPE_BOOLEAN);
  JSCValue* id = jsc_value_new_number(context, static_cast<double>(binding->id));
  JSCValue* installer = jsc_context_evaluate(context, installerSource, -1);
  if (installer && jsc_value_is_function(installer)) {
    JSCValue* result = jsc_value_function_call(installer, JSC_TYPE_VALUE, send, JSC_TYPE_VALUE, sendTitlebar,
                                               JSC_TYPE_VALUE, id, G_TYPE_NONE);
    if (result && jsc_value_is_string(result)) {
      char* origin = jsc_value_to_string(result);
      binding->windowOrigin = origin;
      g_free(origin);
    }
    g_clear_object(&result);
  }
  // A failed install leaves the frame without a handler; the page then cannot post at all.
  jsc_context_clear_exception(context);
  g_clear_object(&installer);
  g_object_unref(id);
  g_object_unref(sendTitlebar);
  g_object_unref(send);
  g_object_unref(context);
}

}  // namespace

Binding::~Binding() {
  bindings->erase(id);
  g_free(documentUrl);
  g_weak_ref_clear(&page);
}

void installBridges() {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(onWindowObjectCleared), nullptr);
}

std::string takeString(JSCValue* value, const char* otherwise) {
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  std::string out = text ? text : otherwise;
  g_free(text);
  return out;
}
