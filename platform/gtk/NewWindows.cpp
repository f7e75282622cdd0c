// New windows the page asks for, whose own page may be a file to save: asked
// for in a view that is never shown, on the web view's network session (its
// cookies), so that the request is the page's own. An attachment becomes a
// download like any other; anything else goes to the browser.
#include "platform/gtk/NewWindowProbes.hpp"

#include <algorithm>
#include <list>
#include <memory>

#include "platform/gtk/Application.hpp"
#include "platform/gtk/MainLoop.hpp"
#include "shell/LoadTracker.hpp"
#include "shell/Navigation.hpp"
#include "shell/NewWindow.hpp"

namespace velmora::gtk {
namespace {

struct Probe;

}  // namespace

struct NewWindowProbes::State {
  std::list<std::shared_ptr<Probe>> probes;
  unsigned serials = 0;
};

namespace {

struct Probe {
  Probe(NewWindow r, unsigned n, const std::shared_ptr<NewWindowProbes::State>& k, Application& app)
      : rules(std::move(r)), serial(n), kept(k), a(app) {}
  NewWindow rules;
  unsigned serial;  // names it in deferred calls, which may come after it has gone
  std::weak_ptr<NewWindowProbes::State> kept;
  Application& a;
  WebKitWebView* view = nullptr;
  platform::Timers::Id timer = 0;
  // Its response became a download, which the view is kept for until it ends.
  bool downloading = false;
  Connections signals;
};

void destroy(const std::weak_ptr<NewWindowProbes::State>& kept, unsigned serial) {
  const auto state = kept.lock();
  if (!state) return;
  auto& list = state->probes;
  auto it = std::find_if(list.begin(), list.end(), [serial](const auto& p) { return p->serial == serial; });
  if (it == list.end()) return;  // gone already
  std::shared_ptr<Probe> keep = *it;
  list.erase(it);
  if (keep->timer) keep->a.services->timers.cancel(keep->timer);
  keep->signals.disconnectAll();
  webkit_web_view_stop_loading(keep->view);
  g_object_unref(keep->view);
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
  auto p = std::make_shared<Probe>(std::move(rules), ++state->serials, state, a);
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
  state->probes.push_back(std::move(p));
  webkit_web_view_load_uri(raw->view, url.c_str());
}

}  // namespace

NewWindowProbes::NewWindowProbes() : state_(std::make_shared<State>()) {}
NewWindowProbes::~NewWindowProbes() = default;

bool NewWindowProbes::ask(Application& a, std::optional<std::string_view> url, std::string_view method,
                          std::optional<GestureBudget::Gesture> gesture) {
  auto rules = NewWindow::probe(url, method, a.services->settings);
  if (!rules) return false;
  // One press, one request: a click that opens forty windows asks for one.
  if (a.gestures.spend(gesture)) start(state_, a, std::move(*rules));
  return true;
}

void NewWindowProbes::release() {
  std::vector<unsigned> left;
  for (auto& p : state_->probes) left.push_back(p->serial);
  for (unsigned serial : left) destroy(state_, serial);
}

}  // namespace velmora::gtk
