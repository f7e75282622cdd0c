#include "ReportedCalls.hpp"

#include <webkit/webkit-web-process-extension.h>

#include "app/Identity.hpp"
#include "scripts/reportedCall.hpp"

namespace {

// Runs in the page world before any page script. Each named function of the
// holder (a global's name, or the window itself) is replaced by one that
// tells the UI process before and after the engine's own, with the document's
// URL and the engine's origin getter taken now, before the page can shadow
// either. The properties cannot be removed or redefined later, and every
// frame gets its own, so no document reaches the engine's functions without
// being told.
// With `textArguments`, objects among the arguments are made text before
// telling: their toString is page script, which would run inside the call.
// With `replaceable`, the document may still put a function of its own in
// place (pages do, with an assignment that throws in strict code where the
// property is read-only); it can only reach the engine's through this one.
// With an `eventName` instead, the window's first listener tells as each of
// the engine's own events of that name begins.
constexpr const char* wrapperSource = velmora::scripts::reportedCall;

struct Calls {
  const char* message;  // the report's name
  const char* holder;   // "" for the window
  const char* const* names;
  bool textArguments;
  bool replaceable;
  const char* event;  // "" for calls
};

constexpr const char* permissionNames[] = {"requestPermission", nullptr};
constexpr Calls notificationCalls{
    velmora::Identity::notificationAsk, "Notification", permissionNames, false, false, ""};
constexpr const char* dialogNames[] = {"alert", "confirm", "prompt", nullptr};
constexpr Calls dialogCalls{velmora::Identity::dialogAsk, "", dialogNames, true, true, ""};
constexpr const char* noNames[] = {nullptr};
constexpr Calls unloadEvents{velmora::Identity::unloadAsk, "", noNames, false, false, "beforeunload"};

struct Teller {
  GWeakRef page;
  const Calls* calls;
};

void tell(const char* url, const char* origin, gboolean entering, gpointer data) {
  auto* teller = static_cast<Teller*>(data);
  g_autoptr(WebKitWebPage) page = WEBKIT_WEB_PAGE(g_weak_ref_get(&teller->page));
  if (!page) return;
  g_autofree char* validUrl = g_utf8_make_valid(url ? url : "", -1);
  g_autofree char* validOrigin = g_utf8_make_valid(origin ? origin : "null", -1);
  // The same connection as the engine's request: the UI process sees both in order.
  webkit_web_page_send_message_to_view(
      page,
      webkit_user_message_new(teller->calls->message,
                              g_variant_new("(ssb)", validUrl, validOrigin, entering)),
      nullptr, nullptr, nullptr);
}

void freeTeller(gpointer data) {
  auto* teller = static_cast<Teller*>(data);
  g_weak_ref_clear(&teller->page);
  delete teller;
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer data) {
  const auto* calls = static_cast<const Calls*>(data);
  g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
  auto* teller = new Teller{{}, calls};
  g_weak_ref_init(&teller->page, page);
  g_autoptr(JSCValue) function =
      jsc_value_new_function(context, nullptr, G_CALLBACK(tell), teller, freeTeller, G_TYPE_NONE, 3,
                             G_TYPE_STRING, G_TYPE_STRING, G_TYPE_BOOLEAN);
  g_autoptr(JSCValue) names = jsc_value_new_array_from_strv(context, calls->names);
  g_autoptr(JSCValue) wrapper = jsc_context_evaluate(context, wrapperSource, -1);
  if (wrapper && jsc_value_is_function(wrapper)) {
    // A window object kept for a new document of its origin keeps its first wrapper.
    g_autoptr(JSCValue) result =
        jsc_value_function_call(wrapper, JSC_TYPE_VALUE, function, G_TYPE_STRING, calls->holder,
                                JSC_TYPE_VALUE, names, G_TYPE_BOOLEAN, calls->textArguments, G_TYPE_BOOLEAN,
                                calls->replaceable, G_TYPE_STRING, calls->event, G_TYPE_NONE);
  }
  jsc_context_clear_exception(context);
}

void watch(const Calls& calls) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(onWindowObjectCleared), const_cast<Calls*>(&calls));
}

}  // namespace

void watchNotificationRequests() { watch(notificationCalls); }

void watchDialogs() {
  watch(dialogCalls);
  watch(unloadEvents);
}
