/*
 * Checks the line a second start prints when a window is already running. The running window's
 * settings are its command-line overrides laid over the stored defaults, and the message compares
 * them with the options the new start was given. Nothing is printed when the window already has
 * what was asked for; otherwise the line says what the window keeps and which options to start
 * with after quitting.
 */
#include "app/SecondStart.hpp"

#include <gtest/gtest.h>

#include "Fakes.hpp"

// GCC 12 takes the table's empty std::optional members for uninitialised (its bug 80635).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace velmora {
namespace {

// What a start that finds Velmora running prints, for the running window's
// options and the new start's.
TEST(SecondStart, SaysWhichOptionsTheRunningWindowDoesNotTakeAndMakesNoOtherClaim) {
  struct Case {
    const char* name;
    platform::Overrides running;
    platform::Overrides asked;
    // The whole expected line, or nullopt where nothing is to be printed.
    std::optional<std::string> told;
  };
  // The two fixed ends of the message. What varies between them is the running origin, the
  // inspector's state if that was asked for, and the options to repeat.
  const std::string keeps = "velmora: the running window keeps its origin ";
  const std::string quit = ", quit Velmora first (Ctrl+Q)";
  const Case cases[] = {
      {"no options", {"http://127.0.0.1:1/", false}, {}, std::nullopt},
      {"the same origin", {"http://127.0.0.1:1/", false}, {"http://127.0.0.1:1/", false}, std::nullopt},
      {"the stored origin, as the running window has it",
       {},
       {"https://stored.example", false},
       std::nullopt},
      {"another origin",
       {"http://127.0.0.1:1/", false},
       {"http://127.0.0.1:2/", false},
       keeps + "http://127.0.0.1:1/; to start with --origin=http://127.0.0.1:2/" + quit},
      {"another origin over a running stored one",
       {},
       {"http://127.0.0.1:2/", false},
       keeps + "https://stored.example; to start with --origin=http://127.0.0.1:2/" + quit},
      // Not the built-in origin: the running window stays where it is.
      {"an unusable origin",
       {"http://127.0.0.1:1/", false},
       {"ftp://x.example", false},
       keeps + "http://127.0.0.1:1/; to start with --origin=ftp://x.example" + quit},
      {"an unusable origin while the built-in one runs",
       {"", false},
       {"not a url", false},
       keeps + "https://velmora.app; to start with --origin=not a url" + quit},
      {"the inspector asked of a window without it",
       {"http://127.0.0.1:1/", false},
       {std::nullopt, true},
       keeps + "http://127.0.0.1:1/ and the Web Inspector off; to start with --inspectable" + quit},
      {"the inspector asked of a window with it",
       {"http://127.0.0.1:1/", true},
       {std::nullopt, true},
       std::nullopt},
      {"both",
       {"http://127.0.0.1:1/", false},
       {"http://127.0.0.1:2/", true},
       keeps +
           "http://127.0.0.1:1/ and the Web Inspector off; to start with --origin=http://127.0.0.1:2/ "
           "--inspectable" +
           quit},
      {"the same origin with the inspector on",
       {"http://127.0.0.1:1/", true},
       {"http://127.0.0.1:1/", true},
       std::nullopt},
  };
  test::FakeDefaults stored;
  stored.strings["origin"] = "https://stored.example";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::OverriddenDefaults running(c.running, stored);
    EXPECT_EQ(SecondStart::message(running, c.asked, stored), c.told);
  }
}

TEST(SecondStart, TheStoredInspectorSettingCountsAsTheRunningWindows) {
  // The window has no overrides here, so its inspector is on through the stored setting alone, and
  // asking for it again changes nothing.
  test::FakeDefaults stored;
  stored.booleans["inspectable"] = true;
  const platform::OverriddenDefaults running({}, stored);
  EXPECT_EQ(SecondStart::message(running, {std::nullopt, true}, stored), std::nullopt);
}

}  // namespace
}  // namespace velmora
