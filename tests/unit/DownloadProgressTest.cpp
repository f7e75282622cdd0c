#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/DownloadProgress.hpp"

using namespace velmora;
using DownloadProgress::Step;

// A download's life, step by step (d: the second has passed, r<ms>: bytes arrived at that time,
// f<ms>: the put-off refresh is due, e: it ended) and what the window does at each.
TEST(DownloadProgress, ShownAfterASecondRefreshedAFewTimesASecondHiddenAtTheEnd) {
  struct Step_ {
    const char* what;
    Step step;
  };
  const struct {
    const char* name;
    std::vector<Step_> steps;
  } cases[] = {
      {"over within the second: never shown",
       {{"r100", Step::None}, {"r500", Step::None}, {"e", Step::None}, {"d", Step::None}}},
      {"shown at the second, hidden at the end",
       {{"r100", Step::None},
        {"d", Step::Show},
        {"r1300", Step::Refresh},
        {"e", Step::Hide},
        {"r1400", Step::None}}},
      {"refreshes closer than a quarter second are put off once",
       {{"d", Step::Show},
        {"r1100", Step::Later},
        {"r1150", Step::None},
        {"f1250", Step::Refresh},
        {"r1300", Step::Later},
        {"r1500", Step::Refresh},
        {"f1550", Step::None}}},
      {"a put-off refresh after the end does nothing",
       {{"d", Step::Show}, {"r1100", Step::Later}, {"e", Step::Hide}, {"f1250", Step::None}}},
      {"ending twice hides once", {{"d", Step::Show}, {"e", Step::Hide}, {"e", Step::None}}},
      {"the second comes once", {{"d", Step::Show}, {"d", Step::None}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadProgress::Tracker t;
    for (const auto& s : c.steps) {
      SCOPED_TRACE(s.what);
      const std::string what = s.what;
      const int64_t at = what.size() > 1 ? std::stoll(what.substr(1)) * 1000 : 1'000'000;
      Step got = Step::None;
      if (what[0] == 'd') got = t.due(1'000'000);
      if (what[0] == 'r') got = t.received(at, 10, 100);
      if (what[0] == 'f') got = t.flush(at);
      if (what[0] == 'e') got = t.ended();
      EXPECT_EQ(int(got), int(s.step));
    }
  }
}

TEST(DownloadProgress, PutsOffARefreshForWhatIsLeftOfTheQuarter) {
  DownloadProgress::Tracker t;
  ASSERT_EQ(t.due(1'000'000), Step::Show);
  ASSERT_EQ(t.received(1'100'000, 1, 2), Step::Later);
  EXPECT_EQ(t.refreshIn(1'100'000), 150'000);
}

TEST(DownloadProgress, SaysWhatHasArrived) {
  // GLib puts a no-break space between a figure and its unit.
  const struct {
    uint64_t bytes, total;
    double fraction;
    const char* text;
  } cases[] = {
      {0, 16384, 0.0, "0 bytes of 16.4\u00a0kB"},
      {4096, 16384, 0.25, "4.1\u00a0kB of 16.4\u00a0kB"},
      {16384, 16384, 1.0, "16.4\u00a0kB of 16.4\u00a0kB"},
      {20000, 16384, 1.0, "20.0\u00a0kB of 16.4\u00a0kB"},  // a server that sends more than it said
      {3100, 0, -1, "3.1\u00a0kB"},                         // no length announced
  };
  for (const auto& c : cases) {
    DownloadProgress::Tracker t;
    t.received(0, c.bytes, c.total);
    EXPECT_DOUBLE_EQ(t.fraction(), c.fraction) << c.text;
    EXPECT_EQ(DownloadProgress::text(c.bytes, c.total), c.text);
  }
}
