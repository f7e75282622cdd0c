#include "platform/gtk/StandInViews.hpp"

#include <memory>

#include "platform/gtk/Application.hpp"
#include "platform/gtk/Kept.hpp"
#include "platform/gtk/MainLoop.hpp"
#include "platform/gtk/Signals.hpp"
#include "shell/Navigation.hpp"
#include "shell/StandIn.hpp"

namespace velmora::gtk {
namespace {

struct StandInView;

}  // namespace

struct StandInViews::State : Kept<StandInView> {};

namespace {

// A hidden view that stands in for a window the page opened without an
// address: never in a window, never shown, and referenced only from here.
struct StandInView {
  StandInView(StandIn r, const std::shared_ptr<StandInViews::State>& k, Application& app,
              std::optional<GestureBudget::Gesture> g)
      : rules(r), kept(k), a(app), services(*app.services), gesture(g) {}
  StandIn rules;
  std::weak_ptr<StandInViews::State> kept;  // held weakly: it goes with the shell
  unsigned serial = 0;                      // its name there
  Application& a;
  const platform::Services& services;
  std::optional<GestureBudget::Gesture> gesture;  // of the request that opened it
  WebKitWebView* view = nullptr;
  platform::Timers::Id timer = 0;
  Connections signals;
};

void end(const std::shared_ptr<StandInView>& s) {
  if (s->timer) s->services.timers.cancel(s->timer);
  s->signals.disconnectAll();
  g_object_unref(s->view);
}

void destroy(const std::weak_ptr<StandInViews::State>& kept, unsigned serial) {
  const auto state = kept.lock();
  if (const auto s = state ? state->take(serial) : nullptr) end(s);
}

void apply(StandInView* s, const StandIn::Answer& answer) {
  handOut(s->a, answer.openExternally, s->gesture);
  if (!answer.drop) return;
  // Not from inside the stand-in's own signal handlers: the engine is still using it.
  whenIdle([kept = s->kept, serial = s->serial] { destroy(kept, serial); });
}

gboolean onStandInPolicy(StandInView* s, WebKitPolicyDecision* d, WebKitPolicyDecisionType type) {
  // Only its own navigations count; nothing it could show or open by itself is let through.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_ignore(d);
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  StandIn::Answer answer = s->rules.navigation(uri ? std::optional<std::string_view>(uri) : std::nullopt);
  if (answer.load)
    webkit_policy_decision_use(d);
  else
    webkit_policy_decision_ignore(d);
  // Its address is a new window's: an own page may be a file to save.
  const char* method = webkit_uri_request_get_http_method(webkit_navigation_action_get_request(action));
  if (answer.openExternally &&
      s->a.newWindows.ask(s->a, answer.openExternally, method ? method : "GET", s->gesture))
    answer.openExternally.reset();
  apply(s, answer);
  return TRUE;
}

GtkWidget* standIn(WebKitWebView* opener, StandIn rules, const std::shared_ptr<StandInViews::State>& state,
                   Application& a, std::optional<GestureBudget::Gesture> gesture) {
  const platform::Services& services = *a.services;
  auto s = std::make_shared<StandInView>(rules, state, a, gesture);
  s->serial = state->keep(s);
  StandInView* raw = s.get();
  // The engine takes only a view of the opener's own web process.
  s->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, nullptr));
  g_object_ref_sink(s->view);
  s->signals.connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
      s->view, "decide-policy", [raw](WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t) {
        return onStandInPolicy(raw, d, t);
      });
  s->signals.connect<void(WebKitWebView*)>(s->view, "close",
                                           [raw](WebKitWebView*) { apply(raw, raw->rules.closed()); });
  s->signals.connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
      s->view, "web-process-terminated",
      [raw](WebKitWebView*, WebKitWebProcessTerminationReason) { apply(raw, raw->rules.closed()); });
  // The opener can script the window it holds; no one would see a dialog of its, so each is answered at once.
  s->signals.connect<gboolean(WebKitWebView*, WebKitScriptDialog*)>(
      s->view, "script-dialog", [](WebKitWebView*, WebKitScriptDialog*) -> gboolean { return TRUE; });
  s->timer = services.timers.start(StandIn::waitSeconds, [raw] {
    raw->timer = 0;
    apply(raw, raw->rules.timedOut());
  });
  return GTK_WIDGET(raw->view);
}

// window.open() arrives only here. One opened without an address gets a
// stand-in, so that the page has its window and can point it somewhere.
GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* action,
                    const std::shared_ptr<StandInViews::State>& state, Application& a) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const auto url = uri ? std::optional<std::string_view>(uri) : std::nullopt;
  const bool userGesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
  const auto gesture = a.gestures.current(userGesture);
  if (auto rules = StandIn::forRequest(url, userGesture)) return standIn(view, *rules, state, a, gesture);
  const char* method = webkit_uri_request_get_http_method(webkit_navigation_action_get_request(action));
  if (!a.newWindows.ask(a, url, method ? method : "GET", gesture))
    handOut(a, Navigation::newWindow(url, userGesture), gesture);
  return nullptr;
}

}  // namespace

StandInViews::StandInViews() : state_(std::make_shared<State>()) {}

void StandInViews::connect(Application& a) {
  a.shellSignals.connect<GtkWidget*(WebKitWebView*, WebKitNavigationAction*)>(
      a.view->widget(), "create", [state = state_, &a](WebKitWebView* v, WebKitNavigationAction* action) {
        return onCreate(v, action, state, a);
      });
}

void StandInViews::release() {
  for (const auto& s : state_->takeAll()) end(s);
}

}  // namespace velmora::gtk
