// The main frame's navigations and responses, and its loads that failed on
// their way out of the origin, handed to the shell's rules.
#include "platform/gtk/Application.hpp"
#include "shell/Navigation.hpp"

namespace velmora::gtk {

void handOut(Application& a, const std::optional<std::string>& url,
             std::optional<GestureBudget::Gesture> gesture) {
  if (url && a.gestures.spend(gesture)) a.services->workspace.open(*url);
}

namespace {

void apply(WebKitPolicyDecision* d, Navigation::Decision decision) {
  switch (decision) {
    case Navigation::Decision::Allow:
      webkit_policy_decision_use(d);
      break;
    case Navigation::Decision::Download:
      webkit_policy_decision_download(d);
      break;
    case Navigation::Decision::Cancel:
      webkit_policy_decision_ignore(d);
      break;
  }
}

gboolean onDecidePolicy(WebKitPolicyDecision* d, WebKitPolicyDecisionType type, Application& a) {
  LoadTracker& loads = a.view->loads();
  const platform::Services& services = *a.services;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* r = WEBKIT_RESPONSE_POLICY_DECISION(d);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(r);
    const char* uri = webkit_uri_response_get_uri(response);
    const bool main = webkit_response_policy_decision_is_main_frame_main_resource(r) != FALSE;
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* disposition =
        headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    // The request here is where redirects ended; where the navigation began is the tracker's.
    const auto verdict = Navigation::decideResponse(
        {uri ? uri : "", main, webkit_response_policy_decision_is_mime_type_supported(r) != FALSE,
         Navigation::isAttachment(disposition ? std::optional<std::string_view>(disposition) : std::nullopt),
         main ? loads.redirectedFrom() : std::nullopt},
        services.settings);
    if (verdict.openExternally) {
      const auto started = main ? loads.redirectedFrom() : std::nullopt;
      handOut(a, verdict.openExternally, a.gestures.actionGesture(started.value_or(uri ? uri : "")));
    }
    apply(d, verdict.decision);
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::optional<std::string> url = uri ? std::optional<std::string>(uri) : std::nullopt;
  const bool userGesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
  const auto gesture = a.gestures.current(userGesture);
  const bool isRedirect = webkit_navigation_action_is_redirect(action) != FALSE;
  const bool mainFrame = url && a.mainFrameReports.isMainFrame(*url, isRedirect);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A link with a target: no window; an own page may be a file to save.
    const char* method = webkit_uri_request_get_http_method(webkit_navigation_action_get_request(action));
    if (!a.newWindows.ask(a, url, method ? method : "GET", gesture))
      handOut(a, Navigation::newWindow(url, userGesture), gesture);
    webkit_policy_decision_ignore(d);
    return TRUE;
  }
  // The action names no frame (nor do its request headers): only what the main
  // frame's document reported is known to be the main frame's, and leaves here.
  // Any other web navigation is let through and judged at its response. Letting a
  // main-frame navigation through already stops the document's other loads: a
  // request of the page still in flight fails even though the page stays. Pages
  // send what must arrive with keepalive (a beacon).
  const bool blank = url && url->starts_with("about:blank");
  const auto verdict = Navigation::decideAction(
      {false, url, userGesture, blank && (a.view->takeOwnBlankLoad() || loads.ownLoadUncommitted()),
       mainFrame},
      services.settings);
  handOut(a, verdict.openExternally, gesture);
  if (url && verdict.decision == Navigation::Decision::Allow) {
    loads.actionAllowed(*url, isRedirect);
    a.gestures.actionAllowed(*url, gesture);  // for its response, should it leave the origin
  }
  apply(d, verdict.decision);
  return TRUE;
}

}  // namespace

void connectNavigations(Application& a) {
  a.shellSignals.connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
      a.view->widget(), "decide-policy",
      [&a](WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t) {
        return onDecidePolicy(d, t, a);
      });
}

// A page's main-frame load out of the origin failed before any response (a
// redirect out of it, or a navigation the page's document did not report):
// the address goes where it would have gone, and the page stays as it is.
bool handOutFailedLoad(Application& a, const std::string& url) {
  auto leaving = Navigation::leavingFailed(url, a.services->settings);
  if (!leaving) return false;
  const auto started = a.view->loads().redirectedFrom();
  handOut(a, leaving, a.gestures.actionGesture(started.value_or(url)));
  return true;
}

}  // namespace velmora::gtk
