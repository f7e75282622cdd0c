#include "shell/LoadTracker.hpp"

namespace velmora {
namespace {

// What the engine shows when it refuses an address without a failure (a
// blocked port, for one).
bool blank(std::string_view url) { return url.empty() || url == "about:blank"; }

}  // namespace

LoadError classifyLoadError(std::string_view domain, int code) {
  if (domain == "WebKitNetworkError" && code == 302) return LoadError::Cancelled;
  if (domain == "WebKitPolicyError" && code == 102) return LoadError::InterruptedByPolicy;
  return LoadError::Other;
}

LoadTracker::~LoadTracker() { stopTimer(); }

void LoadTracker::start(const LoadRequest& request) {
  stopTimer();
  timedOut_ = false;
  committedBlank_ = false;
  uncommitted_ = true;
  pending_ = request.url;
  if (request.policy == CachePolicy::ReturnCacheDataDontLoad) {
    phase_ = Phase::Placeholder;
    placeholderCommitted_ = false;
    engine_.loadPlaceholder(request.url);
  } else {
    phase_ = Phase::Page;
    engine_.loadUri(request.url);
  }
  if (request.timeoutSeconds > 0)
    timer_ = timers_.start(request.timeoutSeconds, [this] {
      timer_ = 0;
      timedOut();
    });
}

void LoadTracker::started() {
  failing_ = false;
  navigationStart_ = lastAction_;
  lastAction_.reset();
  redirected_ = false;
}

void LoadTracker::redirected() { redirected_ = true; }

void LoadTracker::committed(const std::string& url) {
  uncommitted_ = false;
  if (pending_ && blank(url) && !blank(*pending_)) committedBlank_ = true;
  if (phase_ == Phase::Placeholder) {
    placeholderCommitted_ = true;
    return;  // the timer runs on into the history load
  }
  stopTimer();
}

void LoadTracker::finished(const std::string& url) {
  if (failing_) {
    failing_ = false;
    return;  // the failed load's, already told
  }
  if (committedBlank_) return fail(LoadError::Other);
  if (phase_ == Phase::Placeholder) {
    // The end of the failed load before it is no end of the placeholder's.
    if (!placeholderCommitted_) return;
    phase_ = Phase::History;
    later([this] { loadHistoryItem(); });
    return;
  }
  stopTimer();
  phase_ = Phase::Page;
  pending_.reset();
  if (listener_.finished) listener_.finished(url);
}

void LoadTracker::loadHistoryItem() {
  if (phase_ != Phase::History) return;  // another load came first
  uncommitted_ = true;
  if (!engine_.goToCurrentHistoryItem()) fail(LoadError::Other);
}

void LoadTracker::failed(std::string_view domain, int code, std::string_view url) {
  failing_ = true;
  if (timedOut_) return fail(LoadError::Other);
  if (phase_ == Phase::Placeholder) return;  // the load it replaced, ending
  const LoadError e = classifyLoadError(domain, code);
  // A cancellation leaves the timer of the load that replaced it running.
  if (e == LoadError::Cancelled) {
    if (listener_.failed) listener_.failed(e);
    return;
  }
  // The page's own navigation: one that was leaving the origin leaves the page as it was.
  if (e == LoadError::Other && !pending_ && listener_.pageLoadFailed &&
      listener_.pageLoadFailed(std::string(url)))
    return endFailed();
  fail(e);
}

void LoadTracker::terminated() {
  uncommitted_ = false;
  stopTimer();
  timedOut_ = false;
  phase_ = Phase::Page;
  pending_.reset();
  committedBlank_ = false;
  if (listener_.terminated) listener_.terminated();
}

void LoadTracker::actionAllowed(const std::string& url, bool isRedirect) {
  if (!isRedirect) lastAction_ = url;
}

std::optional<std::string> LoadTracker::redirectedFrom() const {
  return redirected_ ? navigationStart_ : std::nullopt;
}

void LoadTracker::fail(LoadError error) {
  endFailed();
  // Last: the listener may start the next load.
  if (listener_.failed) listener_.failed(error);
}

void LoadTracker::endFailed() {
  uncommitted_ = false;
  stopTimer();
  timedOut_ = false;
  committedBlank_ = false;
  phase_ = Phase::Page;
  pending_.reset();
}

void LoadTracker::stopTimer() {
  if (timer_) timers_.cancel(timer_);
  timer_ = 0;
}

void LoadTracker::timedOut() {
  timedOut_ = true;
  // Stopping reports a cancellation, which then counts as the failure it stands for.
  engine_.stopLoading();
  later([this] {
    if (timedOut_) fail(LoadError::Other);
  });
}

void LoadTracker::later(std::function<void()> step) {
  engine_.defer([alive = std::weak_ptr<bool>(alive_), step = std::move(step)] {
    if (!alive.expired()) step();
  });
}

}  // namespace velmora
