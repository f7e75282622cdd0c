/*
 * Two table-driven tests of window behaviour. The first replays a run of events on a bar and
 * compares both its visibility and the change each call reports; the second asks MenuFocus::back
 * for one decision per row. Rows share no state, so one can be added or reordered freely.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shell/FullScreenBar.hpp"
#include "shell/MenuFocus.hpp"

using namespace velmora;

// Events as letters: F enters full screen, f leaves it; a number is the pointer's y over the page.
TEST(FullScreenBar, TheTopEdgeBringsTheButtonsBackUntilThePointerLeavesTheBand) {
  struct Step {
    char event;
    double y;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    // Needs one entry per step, since the vectors are compared whole, length included.
    std::vector<bool> shown;  // after each step
  };
  // The rows pin the limits: once hidden, y 0 reveals but 1 does not; once revealed, 46 keeps the
  // buttons and 47 hides them.
  const Case cases[] = {
      {"out of full screen they always show", {{'y', 0}, {'y', 300}}, {true, true}},
      {"entering hides them", {{'F', 0}}, {false}},
      {"the top edge brings them back", {{'F', 0}, {'y', 0}}, {false, true}},
      {"near the edge is not at it", {{'F', 0}, {'y', 1}, {'y', 10}}, {false, false, false}},
      {"they stay while the pointer is in the band",
       {{'F', 0}, {'y', 0}, {'y', 30}, {'y', 46}},
       {false, true, true, true}},
      {"below the band they go", {{'F', 0}, {'y', 0}, {'y', 47}}, {false, true, false}},
      {"back in the band from below is not the edge",
       {{'F', 0}, {'y', 0}, {'y', 200}, {'y', 20}},
       {false, true, false, false}},
      {"leaving full screen shows them", {{'F', 0}, {'f', 0}}, {false, true}},
      {"entering again starts hidden", {{'F', 0}, {'y', 0}, {'f', 0}, {'F', 0}}, {false, true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new bar per row starts out of full screen, which the first row relies on.
    FullScreenBar bar;
    std::vector<bool> shown;
    for (const Step& s : c.steps) {
      const bool before = bar.shown();
      // Any letter other than F or f counts as a pointer move.
      const bool changed = s.event == 'F'   ? bar.fullScreen(true)
                           : s.event == 'f' ? bar.fullScreen(false)
                                            : bar.pointer(s.y);
      // The return value must be true exactly when visibility flipped: y 30 after y 0 in full
      // screen keeps the buttons shown, so it must return false.
      EXPECT_EQ(changed, bar.shown() != before) << s.event << " " << s.y;
      shown.push_back(bar.shown());
    }
    EXPECT_EQ(shown, c.shown);
  }
}

TEST(MenuFocus, TheKeyboardGoesBackWhereItWasUnlessACommandMovedIt) {
  using MenuFocus::Give;
  using MenuFocus::Where;
  struct Case {
    const char* name;
    Where opened, now;
    // False when the place that had the keyboard is gone, which turns Same into Page for a button
    // or bar.
    bool stillThere;
    Give give;
  };
  const Case cases[] = {
      // GTK puts it on the first window button: F10, Escape, then a Space would close the window.
      {"from the page, landed on a button", Where::Page, Where::Button, true, Give::Page},
      {"from the page, landed nowhere", Where::Page, Where::None, true, Give::Page},
      {"from the page, still there", Where::Page, Where::Page, true, Give::Page},
      {"from a button, landed on the first", Where::Button, Where::Button, true, Give::Same},
      {"from a button that went (full screen)", Where::Button, Where::None, false, Give::Page},
      {"from a bar of the window", Where::Other, Where::Button, true, Give::Same},
      {"from a bar that went", Where::Other, Where::None, false, Give::Page},
      {"a command moved it into a bar", Where::Page, Where::Other, true, Give::Leave},
      {"nothing had it", Where::None, Where::Button, false, Give::Page},
  };
  for (const Case& c : cases) EXPECT_EQ(MenuFocus::back(c.opened, c.now, c.stillThere), c.give) << c.name;
}
