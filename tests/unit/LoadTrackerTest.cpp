/*
 * Plays scripted engine events into a LoadTracker and compares what it asks of the engine and
 * tells its listeners with what a table row expects. Tracked turns the event words into calls on
 * the tracker, while the fake engine's calls and the tracker's endings go into one log, so a row
 * checks order as well as content. Time stands still in a row: a timeout or a deferred step
 * happens where the row has "timer" or "idle". Two of the tests read a state of the tracker after
 * the run instead of the log, and one ends the tracker while a step is still deferred.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "Fakes.hpp"
#include "shell/LoadTracker.hpp"

using namespace velmora;

namespace {

// Lies under the address prefix that the listener in Tracked declines, so a page's failed load of
// this address stays with the tracker's failure rules.
constexpr const char* A = "http://127.0.0.1:8080/app";

// Gives the words that rows expect after "failed". Other leaves the switch for the shared return,
// so an error without a word of its own would also read "other".
const char* name(LoadError e) {
  switch (e) {
    case LoadError::Cancelled:
      return "cancelled";
    case LoadError::InterruptedByPolicy:
      return "policy";
    case LoadError::Other:
      break;
  }
  return "other";
}

// One tracker on fakes. Events are words: "start URL", "cache URL" (a
// cache-only load), "started", "redirected", "committed URL", "finished
// URL", "failed DOMAIN CODE [URL]", "terminated", "timer" (the oldest timer
// fires), "idle" (deferred steps run), "action URL", "redirect-action URL".
// "-" stands for an empty address. Engine calls and endings go into one log,
// the engine's.
struct Tracked {
  // The order of these members matters: log refers into engine, and tracker is built from engine
  // and the timers. Members are destroyed in reverse, so the tracker goes before what it was
  // given.
  test::Services services;
  test::FakeLoadEngine engine;
  // The same vector the fake engine writes to, not a copy; that is what puts a listener's line
  // between two engine calls at the place where it happened.
  std::vector<std::string>& log = engine.calls;
  // Starts a cache-only load of this URL when a real failure is reported, as the shell does.
  std::optional<std::string> retryWith;
  // The callbacks capture this, so a Tracked must stay where it was built; the tests keep it as a
  // local variable.
  LoadTracker tracker{
      engine,
      services.timers,
      {[this](const std::string& url) { log.push_back("finished " + url); },
       [this](LoadError e) {
         // Logged before the retry starts, so a row reads "failed other" and then "placeholder".
         // The retry calls start() from inside the failure callback, which the tracker has to
         // bear. The exchange empties retryWith before that call, so a second failure starts
         // nothing.
         log.push_back(std::string("failed ") + name(e));
         if (e == LoadError::Other && retryWith)
           tracker.start({*std::exchange(retryWith, std::nullopt), CachePolicy::ReturnCacheDataDontLoad, 60});
       },
       [this] { log.push_back("terminated"); },
       // The shell takes a failure of an address outside the origin.
       [this](const std::string& url) {
         // False hands the failure back to the tracker, which then reports it as a plain failure;
         // true means the listener has dealt with it. An empty address is declined because it
         // can't be told to lie outside the origin.
         if (url.empty() || url.starts_with("http://127.0.0.1:8080")) return false;
         log.push_back("page failed " + url);
         return true;
       }}};

  // Words are split at blanks, and a word the event lacks stays empty. For "failed" the second
  // word is the error domain and the third its code, so "failed WebKitNetworkError 302" calls
  // failed("WebKitNetworkError", 302, "").
  void apply(const std::string& event) {
    std::istringstream in(event);
    std::string verb, arg, more;
    in >> verb >> arg >> more;
    if (arg == "-") arg.clear();
    if (verb == "start")
      tracker.start({arg, CachePolicy::UseProtocol, 60});
    else if (verb == "cache")
      tracker.start({arg, CachePolicy::ReturnCacheDataDontLoad, 60});
    else if (verb == "started")
      tracker.started();
    else if (verb == "redirected")
      tracker.redirected();
    else if (verb == "committed")
      tracker.committed(arg);
    else if (verb == "finished")
      tracker.finished(arg);
    else if (verb == "failed") {
      // The fourth word is read here because no other event has one. Without it the tracker gets
      // an empty address.
      std::string url;
      in >> url;
      tracker.failed(arg, std::stoi(more), url);
    } else if (verb == "terminated")
      tracker.terminated();
    else if (verb == "timer")
      EXPECT_TRUE(services.timers.fireNext()) << "no timer waits";
    else if (verb == "idle")
      engine.runDeferred();
    else if (verb == "action")
      tracker.actionAllowed(arg, false);
    else if (verb == "redirect-action")
      tracker.actionAllowed(arg, true);
    else
      ADD_FAILURE() << "unknown event " << event;
  }

  // Nothing fires between two events, so a timer left waiting at the end of a row was left there
  // by the tracker.
  void run(const std::vector<std::string>& events) {
    for (const std::string& e : events) apply(e);
  }
};

}  // namespace

// Covers ordinary loads, timeouts, cache-only loads and blank pages in one table. The rule behind
// many rows is that one load has one ending: a finish that follows a failure, or a deferred step
// after a stop that was already reported, adds no line to the log.
TEST(LoadTracker, EngineEventsBecomeCallsAndEndings) {
  struct Case {
    const char* what;
    std::vector<std::string> events;
    std::vector<std::string> outcome;  // engine calls and endings
    // The seconds of the timers still waiting after the last event. The 60 in the rows is the
    // timeout apply() hands to start().
    std::vector<int> timersLeft;
    // Turned round from the engine's hasHistoryItem so that rows which do have a history item can
    // leave it out.
    bool noHistoryItem = false;
    // Sets retryWith, so the first failure of kind Other starts a cache-only load from within its
    // own callback.
    bool retry = false;
  };
  const std::string a = A;
  // The same error can mean two things. After "started", code 302 gives "failed cancelled" and
  // leaves a timer of 60, which belongs to the newer load. After "timer" the tracker has itself
  // logged "stop", so the same 302 gives "failed other" and no timer is left; the "idle" that
  // follows must not report the failure again. If the stop brings no error at all, that deferred
  // step is what reports it.
  const Case cases[] = {
      {"an ordinary load",
       {"start " + a, "started", "committed " + a, "finished " + a},
       {"load " + a, "finished " + a},
       {}},
      {"the timer waits from the start to the commit", {"start " + a, "started"}, {"load " + a}, {60}},
      {"a redirected load ends where it ended up",
       {"start " + a, "started", "redirected", "committed " + a + "/", "finished " + a + "/"},
       {"load " + a, "finished " + a + "/"},
       {}},
      {"no connection; the finish that follows is the same load's",
       {"start " + a, "started", "failed g-io-error-quark 39", "finished -"},
       {"load " + a, "failed other"},
       {}},
      {"a newer navigation cancelled it: passed on, its timer is the newer load's",
       {"start " + a, "started", "failed WebKitNetworkError 302", "finished " + a},
       {"load " + a, "failed cancelled"},
       {60}},
      {"a policy decision ended it",
       {"start " + a, "started", "failed WebKitPolicyError 102", "finished -"},
       {"load " + a, "failed policy"},
       {}},
      {"the web process went", {"start " + a, "started", "terminated"}, {"load " + a, "terminated"}, {}},
      {"a second load replaces the first's timer",
       {"start " + a, "start " + a + "?2"},
       {"load " + a, "load " + a + "?2"},
       {60}},

      // No commit within the time: stopped, and the stop's cancellation is the failure.
      {"timeout, the stop reported as a cancellation",
       {"start " + a, "started", "timer", "failed WebKitNetworkError 302", "finished -", "idle"},
       {"load " + a, "stop", "failed other"},
       {}},
      {"timeout, the stop reported nothing",
       {"start " + a, "started", "timer", "idle"},
       {"load " + a, "stop", "failed other"},
       {}},
      {"timeout, the stop reported another error",
       {"start " + a, "timer", "failed g-io-error-quark 39", "idle"},
       {"load " + a, "stop", "failed other"},
       {}},
      {"timeout of a cache-only load in its history step",
       {"cache " + a, "committed " + a, "finished " + a, "idle", "started", "timer", "idle"},
       {"placeholder " + a, "history", "stop", "failed other"},
       {}},
      {"a committed page is no timeout any more",
       {"start " + a, "started", "committed " + a},
       {"load " + a},
       {}},

      // Cache-only: placeholder committed under the address, then its history item again.
      {"cache-only load served from the cache",
       {"cache " + a, "failed WebKitNetworkError 302", "started", "committed " + a, "finished " + a, "idle",
        "started", "committed " + a, "finished " + a},
       {"placeholder " + a, "history", "finished " + a},
       {}},
      {"the timer runs on through the placeholder",
       {"cache " + a, "started", "committed " + a, "finished " + a},
       {"placeholder " + a},
       {60}},
      {"a finish before the placeholder's commit is the replaced load's",
       {"cache " + a, "finished " + a, "idle"},
       {"placeholder " + a},
       {60}},
      {"no history item to load",
       {"cache " + a, "committed " + a, "finished " + a, "idle"},
       {"placeholder " + a, "no history", "failed other"},
       {},
       true},
      {"the cache has no copy",
       {"cache " + a, "committed " + a, "finished " + a, "idle", "started", "failed WebKitNetworkError 399",
        "finished -"},
       {"placeholder " + a, "history", "failed other"},
       {}},
      {"a new load before the history step",
       {"cache " + a, "committed " + a, "finished " + a, "start " + a, "idle"},
       {"placeholder " + a, "load " + a},
       {60}},
      {"a failure's retry is not ended by the failed load's own finish",
       {"start " + a, "started", "failed g-io-error-quark 39", "finished -", "started", "committed " + a,
        "finished " + a, "idle"},
       {"load " + a, "failed other", "placeholder " + a, "history"},
       {60},
       false,
       true},

      // A load the engine turns into a blank page without a failure (a blocked port).
      {"blocked port: committed and finished at about:blank",
       {"start http://127.0.0.1:9/app", "started", "committed about:blank", "finished about:blank"},
       {"load http://127.0.0.1:9/app", "failed other"},
       {}},
      {"blocked port under a cache-only load",
       {"cache http://127.0.0.1:9/app", "started", "committed about:blank", "finished about:blank"},
       {"placeholder http://127.0.0.1:9/app", "failed other"},
       {}},
      {"committed with no address",
       {"start " + a, "started", "committed -", "finished -"},
       {"load " + a, "failed other"},
       {}},
      {"the page's own about:blank after the load is no failure",
       {"start " + a, "started", "committed " + a, "finished " + a, "started", "committed about:blank",
        "finished about:blank"},
       {"load " + a, "finished " + a, "finished about:blank"},
       {}},
      {"asking for about:blank is no failure",
       {"start about:blank", "started", "committed about:blank", "finished about:blank"},
       {"load about:blank", "finished about:blank"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tracked r;
    // Set before the events run, because the history step in the middle of a cache-only row
    // depends on it.
    r.engine.hasHistoryItem = !c.noHistoryItem;
    if (c.retry) r.retryWith = A;
    r.run(c.events);
    EXPECT_EQ(r.log, c.outcome);
    // Some rows differ in this alone: a load that has started and one that has committed both log
    // just "load", but the first still has its timer and the second must not.
    EXPECT_EQ(r.services.timers.waiting(), c.timersLeft);
  }
}

// A timeout leaves a step deferred in the engine, and the engine outlives the tracker here. The
// step must notice that its tracker is gone and touch nothing of it.
TEST(LoadTracker, ADeferredStepAfterTheTrackerWentDoesNothing) {
  test::Services services;
  test::FakeLoadEngine engine;
  int told = 0;
  {
    LoadTracker tracker(engine, services.timers, {nullptr, [&](LoadError) { ++told; }, nullptr});
    tracker.start({A, CachePolicy::UseProtocol, 60});
    // Brings on the timeout: the tracker stops the engine and defers the report of the failure,
    // which is still pending when the scope ends.
    services.timers.fireNext();
  }
  EXPECT_EQ(services.timers.waiting(), std::vector<int>{});
  engine.runDeferred();
  EXPECT_EQ(told, 0);
  // The "stop" proves that the timeout was reached; without it the zero above could just mean that
  // no step had been deferred.
  EXPECT_EQ(engine.calls, (std::vector<std::string>{std::string("load ") + A, "stop"}));
}

TEST(LoadTracker, RedirectedFromIsWhereTheMainFrameNavigationStarted) {
  struct Case {
    const char* what;
    std::vector<std::string> events;
    // Empty while no redirect was reported, even if the address of the action is already known.
    std::optional<std::string> from;
  };
  // The action before "started" counts. With "action /e2e/other", "started", "action /frame", the
  // later action belongs to a frame and is passed over, as is the redirect's own action to "/", so
  // the answer stays "/e2e/other". A new "started" drops the earlier redirect: "/other" is
  // answered once that navigation is redirected too.
  const Case cases[] = {
      {"redirected", {"action /privacy", "started", "redirect-action /privacy/", "redirected"}, "/privacy"},
      {"not redirected", {"action /privacy", "started"}, std::nullopt},
      {"a frame's action after the start does not count",
       {"action /e2e/other", "started", "action /frame", "redirect-action /", "redirected"},
       "/e2e/other"},
      {"no action seen", {"started", "redirected"}, std::nullopt},
      {"the next navigation starts afresh",
       {"action /privacy", "started", "redirected", "action /other", "started"},
       std::nullopt},
      {"the next navigation's own start",
       {"action /privacy", "started", "redirected", "action /other", "started", "redirected"},
       "/other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tracked r;
    r.run(c.events);
    EXPECT_EQ(r.tracker.redirectedFrom(), c.from);
  }
}

TEST(LoadTracker, OwnLoadIsUncommittedFromItsStartToTheFirstCommit) {
  struct Case {
    const char* what;
    std::vector<std::string> events;
    bool uncommitted;
  };
  // A commit, a failure or the end of the web process makes the answer false, and a navigation of
  // the page's own doesn't make it true. In the last row the placeholder has committed and
  // finished, yet the answer is true, because the history load that brings the real page has not
  // committed.
  const Case cases[] = {
      {"nothing loaded by the shell", {"started"}, false},
      {"started by the shell", {"start http://h/app", "started"}, true},
      {"the engine's blank page in its place, committed",
       {"start http://h/app", "started", "committed -"},
       false},
      {"committed", {"start http://h/app", "started", "committed http://h/app"}, false},
      {"a page's own navigation after the shell's load",
       {"start http://h/app", "committed http://h/app", "finished http://h/app", "started"},
       false},
      {"failed", {"start http://h/app", "started", "failed WebKitNetworkError 399"}, false},
      {"web process gone", {"start http://h/app", "terminated"}, false},
      {"a cache-only load until its placeholder commits", {"cache http://h/app"}, true},
      {"a cache-only load's history load, after the placeholder",
       {"cache http://h/app", "started", "committed http://h/app", "finished http://h/app", "idle"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tracked r;
    r.run(c.events);
    EXPECT_EQ(r.tracker.ownLoadUncommitted(), c.uncommitted);
  }
}

// A failed load of the page's own (not one the shell started) is offered to
// the listener with the address that failed; one it takes reaches no failure
// rule, and the finish that follows it is no finish of anything.
TEST(LoadTracker, APagesOwnFailedLoadIsOfferedWithItsAddress) {
  struct Case {
    const char* what;
    std::vector<std::string> events;
    std::vector<std::string> outcome;
  };
  // Has the port of A but another host name, which is enough to put it outside the prefix the
  // listener checks.
  const std::string a = A, foreign = "http://localhost:8080/x";
  // In the first row the finish after "page failed" logs nothing, although the page's first load
  // logged "finished" for the same address. The last two rows show that the kind of error is
  // looked at before the address: a cancellation or policy decision isn't offered to the listener,
  // even for a foreign address.
  const Case cases[] = {
      {"the page's navigation out of the origin, refused",
       {"start " + a, "started", "committed " + a, "finished " + a, "action " + foreign, "started",
        "failed g-io-error-quark 39 " + foreign, "finished " + a},
       {"load " + a, "finished " + a, "page failed " + foreign}},
      {"redirected out of the origin, no such host",
       {"start " + a, "started", "committed " + a, "finished " + a, "action " + a + "/go", "started",
        "redirected", "failed WebKitNetworkError 399 " + foreign, "finished " + a},
       {"load " + a, "finished " + a, "page failed " + foreign}},
      {"the page's navigation within the origin: the failure rules",
       {"start " + a, "started", "committed " + a, "finished " + a, "started",
        "failed g-io-error-quark 39 " + a, "finished -"},
       {"load " + a, "finished " + a, "failed other"}},
      {"the shell's own load that ended outside the origin: the failure rules",
       {"start " + a, "started", "redirected", "failed g-io-error-quark 39 " + foreign, "finished -"},
       {"load " + a, "failed other"}},
      {"a cancellation out of the origin is passed on as before",
       {"start " + a, "started", "committed " + a, "finished " + a, "started",
        "failed WebKitNetworkError 302 " + foreign},
       {"load " + a, "finished " + a, "failed cancelled"}},
      {"a policy decision out of the origin is passed on as before",
       {"start " + a, "started", "committed " + a, "finished " + a, "started",
        "failed WebKitPolicyError 102 " + foreign},
       {"load " + a, "finished " + a, "failed policy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tracked r;
    r.run(c.events);
    EXPECT_EQ(r.log, c.outcome);
    // The cancellation row is the telling one. A cancelled load of the shell leaves a timer for
    // the newer load, but here the shell's timer ended with its commit, so nothing may be waiting.
    EXPECT_EQ(r.services.timers.waiting(), std::vector<int>{});
  }
}
