// New windows the page asks for, whose own page may be a file to save: asked
// for in a view that is never shown, on the web view's network session (its
// cookies), so that the request is the page's own. An attachment becomes a
// download like any other; anything else goes to the browser.
#include "platform/gtk/NewWindowProbes.hpp"

#include <memory>

#include "platform/gtk/Application.hpp"
#include "platform/gtk/Kept.hpp"
#include "platform/gtk/MainLoop.hpp"
#include "shell/LoadTracker.hpp"
#include "shell/Navigation.hpp"
#include "shell/NewWindow.hpp"

namespace velmora::gtk {
namespace {

struct Probe;

}  // namespace

struct NewWindowProbes::State : Kept<Probe> {};

namespace {

struct Probe {
  Probe(NewWindow r, const std::shared_ptr<NewWindowProbes::State>& k, Application& app)
      : rules(std::move(r)), kept(k), a(app) {}
  NewWindow rules;
  std::weak_ptr<NewWindowProbes::State> kept;  // held weakly: it goes with the shell
  unsigned serial = 0;                         // its name there
  Application& a;
  WebKitWebView* view = nullptr;
  platform::Timers::Id timer = 0;
  // Its response became a download, which the view is kept for until it ends.
  bool downloading = false;
  Connections signals;
};

void end(const std::shared_ptr<Probe>& p) {
  if (p->timer) p->a.services->timers.cancel(p->timer);
  p->signals.disconnectAll();
  webkit_web_view_stop_loading(p->view);
  g_object_unref(p->view);
}

void destroy(const std::weak_ptr<NewWindowProbes::State>& kept, unsigned serial) {
  const auto state = kept.lock();
  if (const auto p = state ? state->take(serial) : nullptr) end(p);
}

void destroyLater(const std::weak_ptr<NewWindowProbes::State>& kept, unsigned serial) {
  // Not from inside the view's own signal handlers: the engine is still using it.
  whenIdle([kept, serial] { destroy(kept, serial); });
}

void apply(Probe* p, const NewWindow::Answer& answer) {
  // The press was spent when the request was made: this is its one address.
  if (answer.openExternally) p->a.services->workspace.open(*answer.openExternally);
  if (answer.step == NewWindow::Step::Download) p->downloading = true;
  if (p->rules.settled() && !p->downloading) destroyLater(p->kept, p->serial);
}

gboolean onPolicy(Probe* p, WebKitPolicyDecision* d, WebKitPolicyDecisionType type) {
  NewWindow::Answer answer{NewWindow::Step::Stop, std::nullopt};
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    answer = p->rules.navigation(uri ? uri : "", p->a.services->settings);
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    WebKitURIResponse* response =
        webkit_response_policy_decision_get_response(WEBKIT_RESPONSE_POLICY_DECISION(d));
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* disposition =
        headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    answer = p->rules.response(
        Navigation::isAttachment(disposition ? std::optional<std::string_view>(disposition) : std::nullopt));
  }
  switch (answer.step) {
    case NewWindow::Step::Load:
      webkit_policy_decision_use(d);
      break;
    case NewWindow::Step::Download:
      webkit_policy_decision_download(d);
      break;
    case NewWindow::Step::Stop:
      webkit_policy_decision_ignore(d);
      break;
  }
  apply(p, answer);
  return TRUE;
}

void start(const std::shared_ptr<NewWindowProbes::State>& state, Application& a, NewWindow rules) {
  auto p = std::make_shared<Probe>(std::move(rules), state, a);
  p->serial = state->keep(p);
  Probe* raw = p.get();
  WebKitWebView* opener = a.view->widget();
  // Related: the opener's network session, so its cookies; never put in a window.
  p->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, nullptr));
  g_object_ref_sink(p->view);
  webkit_web_view_set_settings(p->view, webkit_web_view_get_settings(opener));  // the same user agent
  p->signals.connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
      p->view, "decide-policy", [raw](WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t) {
        return onPolicy(raw, d, t);
      });
  p->signals.connect<gboolean(WebKitWebView*, WebKitLoadEvent, char*, GError*)>(
      p->view, "load-failed", [raw](WebKitWebView*, WebKitLoadEvent, char*, GError*) -> gboolean {
        apply(raw, raw->rules.failed());
        return TRUE;  // nothing is shown of it
      });
  p->signals.connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
      p->view, "web-process-terminated",
      [raw](WebKitWebView*, WebKitWebProcessTerminationReason) { apply(raw, raw->rules.failed()); });
  // No one would see a sign-in of its: the request goes on without a credential.
  p->signals.connect<gboolean(WebKitWebView*, WebKitAuthenticationRequest*)>(
      p->view, "authenticate", [](WebKitWebView*, WebKitAuthenticationRequest* r) -> gboolean {
        webkit_authentication_request_authenticate(r, nullptr);
        return TRUE;
      });
  p->signals.connect<void(WebKitNetworkSession*, WebKitDownload*)>(
      a.view->session(), "download-started", [raw](WebKitNetworkSession*, WebKitDownload* download) {
        if (webkit_download_get_web_view(download) != raw->view) return;
        Connections::attach<void(WebKitDownload*)>(
            download, "finished",
            [kept = raw->kept, serial = raw->serial](WebKitDownload*) { destroyLater(kept, serial); });
      });
  p->timer = a.services->timers.start(LoadTracker::defaultTimeoutSeconds, [raw] {
    raw->timer = 0;
    if (raw->downloading) return;  // the download's end lets it go
    apply(raw, raw->rules.failed());
  });
  const std::string url = p->rules.url();
  webkit_web_view_load_uri(raw->view, url.c_str());
}

}  // namespace

NewWindowProbes::NewWindowProbes() : state_(std::make_shared<State>()) {}

bool NewWindowProbes::ask(Application& a, std::optional<std::string_view> url, std::string_view method,
                          std::optional<GestureBudget::Gesture> gesture) {
  auto rules = NewWindow::probe(url, method, a.services->settings);
  if (!rules) return false;
  // One press, one request: a click that opens forty windows asks for one.
  if (a.gestures.spend(gesture)) start(state_, a, std::move(*rules));
  return true;
}

void NewWindowProbes::release() {
  for (const auto& p : state_->takeAll()) end(p);
}

}  // namespace velmora::gtk
