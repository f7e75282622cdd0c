#include <gtest/gtest.h>

#include <vector>

#include "Fakes.hpp"
#include "app/KeyRouter.hpp"

using namespace velmora;
using Step = KeyRouter::Step;

namespace {

// One event of a run, and what the router must answer or have done after it.
struct Event {
  enum Kind { Focus, Arrive, Seen, Second, OffPage } kind;
  KeyRouter::Key key = 0;
  bool command = true;  // for Arrive: a command of the shell has the key; for Focus: the origin's own
  Step step = Step::PassOn;
};

Event focus(bool own) { return {Event::Focus, 0, own}; }
Event arrive(KeyRouter::Key k, Step s, bool command = true) { return {Event::Arrive, k, command, s}; }
// The keyboard on a window button: the key never goes to the page.
Event offPage(KeyRouter::Key k, Step s, bool command = true) { return {Event::OffPage, k, command, s}; }
Event seen() { return {Event::Seen}; }
Event second() { return {Event::Second}; }  // a second passes

}  // namespace

TEST(KeyRouter, TheOriginsDocumentsFirstOthersAfterTheShellAndNoAnswerIsAYes) {
  struct Case {
    const char* name;
    std::vector<Event> events;
    std::vector<KeyRouter::Key> ran;  // run by the router itself, when the page did not answer
  };
  using enum Step;
  const Case cases[] = {
      {"the page leaves the key: the shell runs it", {arrive(1, PassOn), seen(), arrive(1, Run)}, {}},
      {"the page takes the key: nothing runs", {arrive(1, PassOn), seen(), second()}, {}},
      {"a hung page: run after a second, swallowed when it comes back",
       {arrive(1, PassOn), second(), seen(), arrive(1, Swallow)},
       {1}},
      {"a hung page that never comes back", {arrive(1, PassOn), second()}, {1}},
      {"a page busy past the second that then takes the key", {arrive(1, PassOn), second(), seen()}, {1}},
      {"a foreign frame has the keyboard: the shell first", {focus(false), arrive(1, Run), second()}, {}},
      {"a foreign frame gets what the shell declines",
       {focus(false), arrive(1, PassOn, false), seen(), arrive(1, PassOn, false)},
       {}},
      {"back in the origin's document, the page first again",
       {focus(false), focus(true), arrive(1, PassOn), seen()},
       {}},
      // Ctrl keys without a command are given to the page too, and answered in turn.
      {"answers are taken in order",
       {arrive(1, PassOn, false), arrive(2, PassOn), seen(), second(), seen(), arrive(2, Swallow)},
       {2}},
      {"two keys, both answered in time",
       {arrive(1, PassOn), arrive(2, PassOn), seen(), seen(), second()},
       {}},
      {"on a window button the shell runs its key at once", {offPage(1, Run), second()}, {}},
      {"on a window button a key without a command goes on", {offPage(1, PassOn, false), second()}, {}},
      {"on a window button in a foreign frame's window, the same", {focus(false), offPage(1, Run)}, {}},
      // Nothing is waited for: the page's next answer belongs to the page's next key.
      {"a key on a button is not among those the page answers",
       {offPage(1, Run), arrive(2, PassOn), seen(), arrive(2, Run)},
       {}},
      {"a key on a button never comes back as the page's", {offPage(1, Run), arrive(1, PassOn)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeTimers timers;
    std::vector<KeyRouter::Key> ran;
    KeyRouter router(timers, {[&ran](KeyRouter::Key k) { ran.push_back(k); }, nullptr});
    for (size_t i = 0; i < c.events.size(); ++i) {
      SCOPED_TRACE(i);
      const Event& e = c.events[i];
      switch (e.kind) {
        case Event::Focus:
          router.focused(e.command);
          break;
        case Event::Arrive:
          EXPECT_EQ(router.arrived(e.key, e.command), e.step);
          break;
        case Event::OffPage:
          EXPECT_EQ(router.arrived(e.key, e.command, false), e.step);
          break;
        case Event::Seen:
          router.seen();
          break;
        case Event::Second:
          for (int seconds : timers.waiting()) EXPECT_EQ(seconds, KeyRouter::answerSeconds);
          while (timers.fireNext()) {
          }
          break;
      }
    }
    EXPECT_EQ(ran, c.ran);
  }
}

TEST(KeyRouter, RemembersABoundedNumberOfKeysAndForgetsEachOnce) {
  test::FakeTimers timers;
  std::vector<KeyRouter::Key> forgotten;
  KeyRouter router(timers, {nullptr, [&forgotten](KeyRouter::Key k) { forgotten.push_back(k); }});
  // Keys the page took never come back.
  for (KeyRouter::Key k = 1; k <= KeyRouter::remembered + 2; ++k) {
    EXPECT_EQ(router.arrived(k, false), Step::PassOn);
    router.seen();
  }
  EXPECT_EQ(forgotten, (std::vector<KeyRouter::Key>{1, 2}));
  // A remembered one handed back is forgotten then; a forgotten one is a new key.
  EXPECT_EQ(router.arrived(3, false), Step::PassOn);
  EXPECT_EQ(forgotten.back(), 3u);
  EXPECT_EQ(router.arrived(1, true), Step::PassOn);  // given to the page afresh
  EXPECT_EQ(timers.waiting(), std::vector<int>{KeyRouter::answerSeconds});
}
