/*
 * Drives the find bar's logic without any window: each command returns a list of effects, which
 * the tests turn into short words and compare with the expected line. A session keeps one bar
 * through all its steps, so the effects of a step depend on those before it. A second test checks
 * the text shown for a number of matches.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/Find.hpp"

using namespace velmora;
using Find::Effect;

namespace {

std::string name(Effect e) {
  switch (e) {
    case Effect::ShowBar:
      return "show";
    case Effect::HideBar:
      return "hide";
    case Effect::FocusEntry:
      return "entry";
    case Effect::FocusPage:
      return "page";
    case Effect::Search:
      return "search";
    case Effect::Next:
      return "next";
    case Effect::Previous:
      return "previous";
    case Effect::Finish:
      return "finish";
  }
  // Only a value outside the listed effects gets here; with no default case, a compiler can warn
  // about a new effect left out above.
  return "?";
}

// Joins with single spaces in the order given, so {ShowBar, FocusEntry} reads "show entry" and no
// effects read as an empty string.
std::string names(const std::vector<Effect>& effects) {
  std::string out;
  for (Effect e : effects) out += (out.empty() ? "" : " ") + name(e);
  return out;
}

}  // namespace

// Each step of a session with the bar (f: Find…, g / G: Find Next / Previous, t:<text>: typed, e: Escape,
// l: a new document) and the effects it asks for, in order.
TEST(Find, TheBarsCommandsAndTyping) {
  struct Step {
    std::string what;
    std::string effects;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"find, type, escape",
       {{"f", "show entry"}, {"t:word", "search"}, {"e", "finish hide page"}, {"e", ""}}},
      {"find again takes the keyboard back to the bar", {{"f", "show entry"}, {"f", "entry"}}},
      {"next and previous move through the matches",
       {{"f", "show entry"}, {"t:word", "search"}, {"g", "next"}, {"G", "previous"}, {"g", "next"}}},
      {"an emptied entry ends the search", {{"f", "show entry"}, {"t:w", "search"}, {"t:", "finish"}}},
      {"the same text again is no new search", {{"f", "show entry"}, {"t:w", "search"}, {"t:w", ""}}},
      {"with nothing to look for, next opens the bar", {{"g", "show entry"}, {"G", "entry"}}},
      {"find after escape searches the last text again",
       {{"f", "show entry"}, {"t:word", "search"}, {"e", "finish hide page"}, {"f", "show entry search"}}},
      {"next after escape brings the last search back with the keyboard left in the page",
       {{"f", "show entry"},
        {"t:word", "search"},
        {"e", "finish hide page"},
        {"g", "show search"},
        {"g", "next"}}},
      {"a new document is searched again while the bar is open",
       {{"l", ""},
        {"f", "show entry"},
        {"l", ""},
        {"t:word", "search"},
        {"l", "search"},
        {"e", "finish hide page"},
        {"l", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Find::Bar bar;
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.what);
      // Stays empty for a code that none of the lines below knows, and a step expecting no effects
      // would then pass.
      std::vector<Effect> got;
      if (s.what == "f") got = bar.open();
      if (s.what == "g") got = bar.step(true);
      if (s.what == "G") got = bar.step(false);
      if (s.what == "e") got = bar.close();
      if (s.what == "l") got = bar.loaded();
      // Cuts off the two characters of the prefix, so "t:" alone passes an empty text.
      if (s.what.starts_with("t:")) got = bar.changed(s.what.substr(2));
      EXPECT_EQ(names(got), s.effects);
    }
  }
}

// The count matters only while searching: 3 matches without a search give an empty text. A missing
// count reads the same as zero. The last two rows imply a maxMatches of 1000: 999 is told exactly,
// and reaching the limit reads as more than 999.
TEST(Find, TheBarTellsHowManyMatches) {
  const struct {
    std::optional<unsigned> matches;
    bool searching;
    const char* said;
  } cases[] = {
      {std::nullopt, false, ""},
      {3u, false, ""},
      {std::nullopt, true, "No matches"},
      {0u, true, "No matches"},
      {1u, true, "1 match"},
      {2u, true, "2 matches"},
      {Find::maxMatches - 1, true, "999 matches"},
      {Find::maxMatches, true, "More than 999 matches"},
  };
  for (const auto& c : cases) EXPECT_EQ(Find::summary(c.matches, c.searching), c.said);
}
