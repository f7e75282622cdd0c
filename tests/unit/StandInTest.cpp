/*
 * Checks the object that stands in for a window opened without an address. forRequest decides
 * whether there is one, and its navigation, timedOut and closed calls then drive it to a single
 * end. Blank navigations load and keep it waiting; the first real address, a timeout or a close
 * finishes it, and later events get an empty answer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Fakes.hpp"
#include "shell/StandIn.hpp"

// GCC 12 warns wrongly about the optional strings of the case tables below.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

using namespace velmora;

namespace {
const std::optional<std::string> none;
const StandIn::Answer nothing{};
const StandIn::Answer loads{true, none, false};
const StandIn::Answer dropped{false, none, true};
StandIn::Answer opens(const char* url) { return {false, std::string(url), true}; }
}  // namespace

TEST(StandIn, OnlyAWindowOpenedWithoutAnAddressGetsOne) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {none, true},
      {"", true},             // window.open('')
      {"about:blank", true},  // window.open('about:blank', '_blank')
      {"https://example.org/", false},
      {"http://127.0.0.1:8080/app", false},
      {"blob:http://127.0.0.1:8080/1", false},
      {"data:text/html,x", false},
      {"about:srcdoc", false},
      {"mailto:a@b.c", false},
  };
  for (const auto& [url, standIn] : cases) {
    SCOPED_TRACE(url.value_or("(none)"));
    for (bool gesture : {false, true}) EXPECT_EQ(StandIn::forRequest(url, gesture).has_value(), standIn);
  }
}

TEST(StandIn, FirstRealNavigationTakesTheNewWindowRuleAndEndsIt) {
  enum class Event { Navigation, TimedOut, Closed };
  struct Step {
    Event event;
    // Read for Navigation steps only, where nullopt is handled like a blank page.
    std::optional<std::string> url;
    StandIn::Answer answer;
  };
  struct Case {
    const char* name;
    // Decides for mailto, which opens after a click and is dropped without one. Web addresses open
    // even without a gesture, and ssh is dropped despite one.
    bool gesture;  // of the request that opened the window
    std::vector<Step> steps;
  };
  using enum Event;
  const Case cases[] = {
      {"pointed at a web page after its blank page",
       false,
       {{Navigation, "about:blank", loads},
        {Navigation, none, loads},
        {Navigation, "", loads},
        {Navigation, "https://example.org/a", opens("https://example.org/a")},
        {Navigation, "https://example.org/b", nothing},
        {TimedOut, none, nothing},
        {Closed, none, nothing}}},
      {"an own page goes to the browser too",
       false,
       {{Navigation, "http://127.0.0.1:8080/app", opens("http://127.0.0.1:8080/app")}}},
      {"mail after a click", true, {{Navigation, "mailto:a@b.c", opens("mailto:a@b.c")}}},
      {"mail without a click",
       false,
       {{Navigation, "mailto:a@b.c", dropped}, {Navigation, "mailto:a@b.c", nothing}}},
      {"phone after a click", true, {{Navigation, "tel:+123", opens("tel:+123")}}},
      {"another program, clicked or not", true, {{Navigation, "ssh://host", dropped}}},
      {"a blob of the page", true, {{Navigation, "blob:http://127.0.0.1:8080/1", dropped}}},
      {"never pointed anywhere",
       true,
       {{Navigation, "about:blank", loads},
        {TimedOut, none, dropped},
        {Navigation, "https://example.org/", nothing}}},
      {"closed by the page",
       false,
       {{Closed, none, dropped}, {TimedOut, none, nothing}, {Navigation, "https://example.org/", nothing}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Services s;
    s.defaults.strings["origin"] = "http://127.0.0.1:8080";
    auto standIn = StandIn::forRequest("", c.gesture);
    // Stops the test here, as the steps below dereference the optional.
    ASSERT_TRUE(standIn);
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.url.value_or("(no url)"));
      const StandIn::Answer answer = step.event == Navigation ? standIn->navigation(step.url)
                                     : step.event == TimedOut ? standIn->timedOut()
                                                              : standIn->closed();
      EXPECT_EQ(answer, step.answer);
    }
    // Each case runs to its end, and dropped() is true even where the address was opened, as in
    // the tel case.
    EXPECT_TRUE(standIn->dropped());
  }
}
