#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fakes.hpp"
#include "shell/Reveals.hpp"

using namespace velmora;

namespace {
using Paths = std::vector<std::string>;
}  // namespace

// Downloads that finish within a second of each other are one reveal: each
// finish waits a second for the next; a second with none shows the batch.
TEST(Reveals, FinishesWithinASecondAreOneReveal) {
  struct Step {
    const char* finished;  // a download finished; nullptr: the second ran out
    std::vector<Paths> shownSoFar;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"one download", {{"/d/a", {}}, {nullptr, {{"/d/a"}}}}},
      {"a hundred at once are one window",
       {{"/d/1", {}}, {"/d/2", {}}, {"/d/3", {}}, {nullptr, {{"/d/1", "/d/2", "/d/3"}}}}},
      {"a second apart are two",
       {{"/d/a", {}}, {nullptr, {{"/d/a"}}}, {"/d/b", {{"/d/a"}}}, {nullptr, {{"/d/a"}, {"/d/b"}}}}},
      {"the same file twice is selected once", {{"/d/a", {}}, {"/d/a", {}}, {nullptr, {{"/d/a"}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeTimers timers;
    std::vector<Paths> shown;
    Reveals reveals(timers, [&shown](const Paths& p) { shown.push_back(p); });
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& s = c.steps[i];
      if (s.finished) {
        reveals.finished(s.finished);
        // Only one wait at a time, and always a second.
        EXPECT_EQ(timers.waiting(), std::vector<int>{Reveals::waitSeconds});
      } else {
        EXPECT_TRUE(timers.fireNext());
        EXPECT_TRUE(timers.waiting().empty());
      }
      EXPECT_EQ(shown, s.shownSoFar);
    }
  }
}

TEST(Reveals, NothingWaitsOnceGone) {
  test::FakeTimers timers;
  {
    Reveals reveals(timers, [](const Paths&) { ADD_FAILURE() << "shown after the shell went"; });
    reveals.finished("/d/a");
  }
  EXPECT_TRUE(timers.waiting().empty());
  EXPECT_EQ(timers.cancelled, 1);
}
