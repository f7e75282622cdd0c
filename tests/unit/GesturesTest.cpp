#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/Gestures.hpp"

using namespace velmora;

namespace {

// One event of a run: a press, or a request that would hand an address out.
struct Step {
  enum Kind { Press, Request, OlderRequest } kind;
  bool userGesture = true;  // what the engine says of the request
  bool handedOut = false;   // what the budget must answer
};

constexpr Step press{Step::Press};
constexpr Step granted{Step::Request, true, true};
constexpr Step refused{Step::Request, true, false};
constexpr Step scriptOnly{Step::Request, false, false};

}  // namespace

TEST(GestureBudget, OnePressHandsOutOneAddress) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"no press yet, even when the engine says gesture", {refused}},
      {"no press, script alone", {scriptOnly}},
      {"one click, one window", {press, granted}},
      {"one click, forty windows", {press, granted, refused, refused, refused, refused}},
      {"a new click, a new window", {press, granted, refused, press, granted, refused}},
      {"a click spent by script alone is not spent", {press, scriptOnly, granted}},
      {"a click that opened nothing leaves nothing for later clicks", {press, press, granted, refused}},
      // The request of an earlier press that arrives after a later one (a slow
      // redirect): each press keeps its own.
      {"an earlier press's late request", {press, press, {Step::OlderRequest, true, true}, granted, refused}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GestureBudget budget;
    std::optional<GestureBudget::Gesture> earlier, latest;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& s = c.steps[i];
      if (s.kind == Step::Press) {
        budget.pressed();
        earlier = latest;
        latest = budget.current(true);
        continue;
      }
      const auto gesture = s.kind == Step::OlderRequest ? earlier : budget.current(s.userGesture);
      EXPECT_EQ(budget.spend(gesture), s.handedOut);
    }
  }
}

TEST(GestureBudget, OnlyTheLatestPressesKeepTheirs) {
  GestureBudget budget;
  budget.pressed();
  const auto first = budget.current(true);
  for (size_t i = 1; i < GestureBudget::kept; ++i) budget.pressed();
  const auto stillKept = budget.current(true);
  budget.pressed();  // `first` is now one press too old
  EXPECT_FALSE(budget.spend(first));
  EXPECT_TRUE(budget.spend(stillKept));
  EXPECT_FALSE(budget.spend(stillKept));
  // A gesture the budget never gave out is nobody's.
  EXPECT_FALSE(budget.spend(GestureBudget::Gesture{0}));
  EXPECT_FALSE(budget.spend(*budget.current(true) + 1));
  EXPECT_TRUE(budget.spend(budget.current(true)));
}

TEST(GestureBudget, AMainFrameResponseFindsItsActionsGesture) {
  GestureBudget budget;
  budget.pressed();
  const auto click = budget.current(true);
  const struct {
    const char* url;
    std::optional<GestureBudget::Gesture> gesture;
  } actions[] = {
      {"http://localhost:8080/a", click},
      {"http://localhost:8080/b", std::nullopt},  // a timer's
      {"http://localhost:8080/c", click},
  };
  for (const auto& a : actions) budget.actionAllowed(a.url, a.gesture);
  for (const auto& a : actions) {
    SCOPED_TRACE(a.url);
    EXPECT_EQ(budget.actionGesture(a.url), a.gesture);
  }
  EXPECT_EQ(budget.actionGesture("http://localhost:8080/never"), std::nullopt);
  // The same address again: its latest action is the one that counts.
  budget.actionAllowed("http://localhost:8080/a", std::nullopt);
  EXPECT_EQ(budget.actionGesture("http://localhost:8080/a"), std::nullopt);
  // Thirty navigations of one click to the top: the first response goes out, the rest do not.
  int handedOut = 0;
  for (int i = 0; i < 30; ++i) {
    const std::string url = "http://localhost:8080/top?" + std::to_string(i);
    budget.actionAllowed(url, budget.current(true));
    handedOut += budget.spend(budget.actionGesture(url));
  }
  EXPECT_EQ(handedOut, 1);
}

TEST(GestureBudget, RemembersABoundedNumberOfActions) {
  GestureBudget budget;
  budget.pressed();
  budget.actionAllowed("http://localhost:8080/first", budget.current(true));
  for (size_t i = 0; i < GestureBudget::actionsKept; ++i)
    budget.actionAllowed("http://localhost:8080/" + std::to_string(i), budget.current(true));
  EXPECT_EQ(budget.actionGesture("http://localhost:8080/first"), std::nullopt);
  EXPECT_EQ(budget.actionGesture("http://localhost:8080/0"), budget.current(true));
}
