/*
 * Checks which accessibility events the shell asks to hear about, and the gate that waits for
 * those registrations to be answered. The helpers apply the prefix rule to the followed list, so
 * the first test asks whether an event would arrive and not whether its exact name is listed. The
 * gate test replays answers and a giving-up in various orders and compares what each step
 * returned.
 */
#include "shell/ReaderEvents.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

using namespace velmora;

namespace {

// The size test comes before the index, so event[registered.size()] stays in range. The colon test
// keeps out names that merely begin alike: "object:state-changed-x" has a dash where
// "object:state-changed:focused" has the colon.
bool covers(std::string_view registered, std::string_view event) {
  // A registration covers its own event and those below it ("object:state-changed" the focus).
  return event == registered || (event.substr(0, registered.size()) == registered &&
                                 event.size() > registered.size() && event[registered.size()] == ':');
}

bool followed(std::string_view event) {
  const auto& all = ReaderEvents::followed();
  return std::any_of(all.begin(), all.end(), [&](std::string_view r) { return covers(r, event); });
}

}  // namespace

TEST(ReaderEvents, TheFocusAndTheCaretAreFollowedNotTheChatter) {
  struct Case {
    const char* event;
    bool wanted;
  };
  const Case cases[] = {
      {"object:state-changed:focused", true},
      {"object:state-changed:checked", true},
      {"object:text-caret-moved", true},
      {"object:text-changed:insert", true},
      {"object:property-change:accessible-name", true},
      {"document:load-complete", true},
      {"object:bounds-changed", false},
      {"object:visible-data-changed", false},
      {"window:activate", false},
      {"object:state-changed-x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    EXPECT_EQ(followed(c.event), c.wanted);
  }
}

TEST(ReaderEvents, EachIsRegisteredOnceInTheRegistrysForm) {
  std::set<std::string> seen;
  for (std::string_view e : ReaderEvents::followed()) {
    SCOPED_TRACE(std::string(e));
    EXPECT_TRUE(seen.insert(std::string(e)).second) << "twice";
    // class:name, lower case with dashes: the form a reader's library sends.
    const size_t colon = e.find(':');
    // Has to stop here when there is no colon: npos + 1 wraps to 0, so both checks below would
    // pass.
    ASSERT_NE(colon, std::string_view::npos);
    EXPECT_GT(colon, 0u);
    EXPECT_LT(colon + 1, e.size());
    EXPECT_TRUE(std::all_of(e.begin(), e.end(),
                            [](char c) { return (c >= 'a' && c <= 'z') || c == '-' || c == ':'; }));
  }
}

TEST(ReaderEvents, TheGateOpensOnceWhenAllAnswerOrItIsGivenUp) {
  enum Step { Answer, GiveUp };
  struct Case {
    const char* name;
    size_t expected;
    std::vector<Step> steps;
    std::vector<bool> openedNow;  // what each step said
    bool openBefore;
  };
  // True comes from the one step that opens the gate. With three expected, an answer and then a
  // giving-up say false and true, and the two late answers say false again. A gate that expects
  // nothing is open from the start, so no step opens it.
  const Case cases[] = {
      {"nothing to wait for", 0, {Answer, GiveUp}, {false, false}, true},
      {"one answer", 1, {Answer, Answer}, {true, false}, false},
      {"all three, then late news", 3, {Answer, Answer, Answer, GiveUp}, {false, false, true, false}, false},
      {"given up before the last", 3, {Answer, GiveUp, Answer, Answer}, {false, true, false, false}, false},
      {"given up at once, twice", 2, {GiveUp, GiveUp}, {true, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReaderEvents::Gate gate(c.expected);
    EXPECT_EQ(gate.open(), c.openBefore);
    std::vector<bool> said;
    for (Step s : c.steps) said.push_back(s == Answer ? gate.answered() : gate.givenUp());
    EXPECT_EQ(said, c.openedNow);
    EXPECT_TRUE(gate.open());
  }
}
