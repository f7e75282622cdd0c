#pragma once
// How the shell's loads run on an engine that has neither a cache-only
// request nor a request timeout, and how the engine's load events become the
// three endings the shell cares about: finished, failed, web process gone.
//
// A cache-only load is a history load: a placeholder is committed under the
// page's address, then that history item is loaded again, which the engine
// serves from its disk cache, stale or not. A timer from the start of a load
// to its commit stands in for the request timeout.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Timers.hpp"
#include "platform/WebView.hpp"

namespace velmora {

// How a load ended badly, as far as the failure rules care.
enum class LoadError {
  Cancelled,            // a newer navigation replaced it
  InterruptedByPolicy,  // a policy decision ended it (a download, a page opened elsewhere)
  Other,                // everything else: no network, no such host, the shell's own timeout
};

// The engine's error domain and code, as the failure rules see them.
LoadError classifyLoadError(std::string_view domain, int code);

class LoadTracker {
 public:
  // What the tracker asks of the engine.
  class Engine {
   public:
    virtual ~Engine() = default;
    virtual void loadUri(const std::string& url) = 0;
    // A blank page committed under `url`, which makes `url` the current history item.
    virtual void loadPlaceholder(const std::string& url) = 0;
    // Loads the current history item again; false when there is none.
    virtual bool goToCurrentHistoryItem() = 0;
    virtual void stopLoading() = 0;
    // Runs `step` from the main loop, outside the engine signal being handled.
    virtual void defer(std::function<void()> step) = 0;
  };

  // Where the endings go. A cancellation is passed on as it is: the shell
  // ignores it, but it is no finish either.
  struct Listener {
    std::function<void(const std::string& url)> finished;
    std::function<void(LoadError error)> failed;
    std::function<void()> terminated;
    // A failure that ends one of the page's own main-frame loads (not the
    // shell's), with the address that failed: true when the listener has
    // dealt with it (it was leaving the origin), and the failure rules are
    // not told.
    std::function<bool(const std::string& url)> pageLoadFailed;
  };

  LoadTracker(Engine& engine, platform::Timers& timers, Listener listener)
      : engine_(engine), timers_(timers), listener_(std::move(listener)) {}
  ~LoadTracker();
  LoadTracker(const LoadTracker&) = delete;
  LoadTracker& operator=(const LoadTracker&) = delete;

  // A load of the shell's own.
  void start(const LoadRequest& request);

  // The engine's main-frame load events; `url` is the view's address at the time.
  void started();
  void redirected();
  void committed(const std::string& url);
  void finished(const std::string& url);
  void failed(std::string_view domain, int code, std::string_view url = {});
  void terminated();

  // A navigation action the policy let through. The engine names no frame
  // there, so the last one before a main-frame start is taken as the one
  // that started it.
  void actionAllowed(const std::string& url, bool isRedirect);
  // The address the current main-frame navigation started with, once a
  // redirect has taken it elsewhere; nothing otherwise.
  std::optional<std::string> redirectedFrom() const;

  // A load of the shell's own has started and nothing has committed yet:
  // what the engine shows in its place (a blank page for a port it refuses)
  // is the shell's load too.
  bool ownLoadUncommitted() const { return uncommitted_; }

  // The wait from the start of a load to its commit, when the request names none.
  static constexpr int defaultTimeoutSeconds = 60;

 private:
  enum class Phase { Page, Placeholder, History };

  void fail(LoadError error);
  // The state after any failure, told to no one yet.
  void endFailed();
  void stopTimer();
  void timedOut();
  void loadHistoryItem();
  // Runs `step` later unless the tracker is gone by then.
  void later(std::function<void()> step);

  Engine& engine_;
  platform::Timers& timers_;
  Listener listener_;
  Phase phase_ = Phase::Page;
  bool placeholderCommitted_ = false;
  // The shell's load under way, until it ends.
  std::optional<std::string> pending_;
  // It committed no page of its own: the engine turned it into a blank one.
  bool committedBlank_ = false;
  bool uncommitted_ = false;
  platform::Timers::Id timer_ = 0;
  // The timer fired and the load was stopped; the stop's own report, if any,
  // is this failure.
  bool timedOut_ = false;
  // The engine follows every failure with a finish of the same load at once.
  bool failing_ = false;

  std::optional<std::string> lastAction_;
  std::optional<std::string> navigationStart_;
  bool redirected_ = false;

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velmora
