#include <gtest/gtest.h>

#include <vector>

#include "Fakes.hpp"
#include "shell/Recovery.hpp"
#include "shell/WebShell.hpp"

using namespace velmora;

TEST(Recovery, WaitStartsAtHalfAMinuteAndDoublesUpToFiveMinutes) {
  const std::pair<int, int> cases[] = {{0, 30},  {1, 60},  {2, 120}, {3, 240},
                                       {4, 300}, {5, 300}, {6, 300}, {40, 300}};
  for (auto [failed, seconds] : cases) EXPECT_EQ(Recovery::delaySeconds(failed), seconds) << failed;
}

// The fallback page's tries, through the shell: what is loaded, whether triedCache is
// set, and which timers wait afterwards.
TEST(Recovery, FallbackPageTriesTheStartPageAgainUntilALoadSucceedsOrTheUserActs) {
  struct Step {
    const char* event;
    const char* loads;  // "network", "cache", "fallback", "reload" or ""
    std::vector<int> waiting;
  };
  const Step steps[] = {
      {"launch", "network", {}},
      {"network back", "", {}},  // nothing to recover from yet
      {"failed", "cache", {}},
      {"failed", "fallback", {30}},
      {"fallback finished", "", {30}},  // the fallback page is no start page
      {"network gone", "", {30}},
      {"time", "network", {}},
      {"network back", "", {}},       // a try is under way
      {"failed", "fallback", {60}},   // no cache-only retry: straight back
      {"failed finished", "", {60}},  // the failed load's end is no success
      {"time", "network", {}},
      {"failed", "fallback", {120}},
      {"time", "network", {}},
      {"failed", "fallback", {240}},
      {"time", "network", {}},
      {"failed", "fallback", {300}},
      {"time", "network", {}},
      {"failed", "fallback", {300}},
      {"network back", "network", {}},  // at once, the timer gone
      {"failed", "fallback", {300}},
      {"cancelled", "", {300}},
      {"time", "network", {}},
      {"start finished", "", {}},    // back: no more tries
      {"failed", "cache", {}},       // and a later failure is met as after any start
      {"failed", "fallback", {30}},  // with the tries starting over
      {"reload", "network", {}},     // the user's own try
      {"failed", "cache", {}},       // and the usual rules after it
      {"failed", "fallback", {30}},
      {"terminated", "network", {}},  // the web process's end brings the start page anyway
      {"failed", "cache", {}},
      {"failed", "fallback", {30}},
      {"time", "network", {}},
      {"reload in origin", "reload", {}},  // the try's page is the origin's: reloaded in place
      {"failed", "cache", {}},             // the user's reload, not a try: the usual rules
      {"failed", "fallback", {30}},
  };
  test::Services s;
  s.defaults.strings["origin"] = "http://127.0.0.1:8080";
  test::FakeWebView view;
  WebShell shell(view, s.all(), platform::linuxValues);
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << step.event << " -> " << step.loads);
    const size_t loads = view.loads.size(), html = view.html.size();
    const int reloads = view.reloads;
    const std::string e = step.event;
    if (e == "launch") shell.loadStart(CachePolicy::UseProtocol);
    if (e == "failed") shell.failed(LoadError::Other);
    if (e == "cancelled") shell.failed(LoadError::Cancelled);
    if (e == "fallback finished") shell.didFinishNavigation(false, "about:blank");
    if (e == "failed finished") shell.didFinishNavigation(false, "http://127.0.0.1:8080/app");
    if (e == "start finished") shell.didFinishNavigation(false, "http://127.0.0.1:8080/app");
    if (e == "network back") shell.networkChanged(true);
    if (e == "network gone") shell.networkChanged(false);
    if (e == "time") {
      ASSERT_TRUE(s.timers.fireNext());
    }
    if (e == "terminated") shell.webContentProcessDidTerminate();
    if (e == "reload") {
      view.current = "about:blank";
      shell.reload();
    }
    if (e == "reload in origin") {
      view.current = "http://127.0.0.1:8080/app";
      shell.reload();
    }
    const std::string what = step.loads;
    ASSERT_EQ(view.loads.size() - loads, (what == "network" || what == "cache") ? 1u : 0u);
    if (what == "network") {
      EXPECT_EQ(view.loads.back(), (LoadRequest{"http://127.0.0.1:8080/app", CachePolicy::UseProtocol, 60}));
      EXPECT_FALSE(shell.triedCache());  // once back, a failure tries the cache first again
    }
    if (what == "cache") {
      EXPECT_EQ(view.loads.back().policy, CachePolicy::ReturnCacheDataDontLoad);
    }
    EXPECT_EQ(view.html.size() - html, what == "fallback" ? 1u : 0u);
    EXPECT_EQ(view.reloads - reloads, what == "reload" ? 1 : 0);
    EXPECT_EQ(s.timers.waiting(), step.waiting);
  }
}

TEST(Recovery, ASuccessfulTryIsRememberedAsWhereTheStartPageEndedUp) {
  test::Services s;
  s.defaults.strings["origin"] = "http://127.0.0.1:8080";
  test::FakeWebView view;
  WebShell shell(view, s.all());
  test::ShellListener listener;
  shell.setListener(&listener);
  shell.loadStart(CachePolicy::ReturnCacheDataDontLoad);
  shell.failed(LoadError::Other);
  ASSERT_TRUE(s.timers.fireNext());
  shell.didFinishNavigation(false, "http://127.0.0.1:8080/app/");
  EXPECT_EQ(listener.startUrls, (std::vector<std::string>{"http://127.0.0.1:8080/app/"}));
}

TEST(Recovery, ShellGoingAwayLeavesNoTimer) {
  test::Services s;
  s.defaults.strings["origin"] = "http://127.0.0.1:8080";
  test::FakeWebView view;
  {
    WebShell shell(view, s.all());
    shell.loadStart(CachePolicy::ReturnCacheDataDontLoad);
    shell.failed(LoadError::Other);
    EXPECT_EQ(s.timers.waiting(), std::vector<int>{30});
  }
  EXPECT_TRUE(s.timers.waiting().empty());
}
