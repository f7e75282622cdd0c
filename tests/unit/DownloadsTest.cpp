// Choosing and taking a download's name, against an in-memory folder.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/Downloads.hpp"

using namespace velmora;
using Downloads::Created;

namespace {

constexpr char folder[] = "/home/ann/Downloads";

std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A folder whose file system may take shorter names than it tells, and may
// refuse some names outright.
struct FakeFolder {
  std::set<std::string> names;
  size_t realNameMax = 255;
  std::set<std::string> refused;
  std::vector<std::string> created;

  Created create(const std::string& path) {
    EXPECT_EQ(path.substr(0, path.rfind('/')), folder);
    const std::string name = nameOf(path);
    if (name.size() > realNameMax) return Created::NameTooLong;
    if (refused.count(name)) return Created::Failed;
    if (!names.insert(name).second) return Created::Exists;
    created.push_back(name);
    return Created::Created;
  }
  bool exists(const std::string& path) const { return names.count(nameOf(path)) > 0; }

  std::optional<std::string> reserve(std::string_view suggested, size_t nameMax = 243) {
    auto path = Downloads::reserve(
        folder, suggested, nameMax, [this](const std::string& p) { return create(p); },
        [this](const std::string& p) { return exists(p); });
    if (!path) return std::nullopt;
    return nameOf(*path);
  }
};

std::string times(const std::string& s, size_t n) {
  std::string r;
  while (n--) r += s;
  return r;
}

}  // namespace

TEST(DownloadReservation, DownloadsStartedTogetherEachTakeANameOfTheirOwn) {
  FakeFolder fs;
  fs.names = {"report 2.txt"};
  std::vector<std::string> got;
  for (int i = 0; i < 4; ++i) got.push_back(fs.reserve("report.txt").value_or("(none)"));
  EXPECT_EQ(got, (std::vector<std::string>{"report.txt", "report 3.txt", "report 4.txt", "report 5.txt"}));
  EXPECT_EQ(fs.created, got);  // each one's name is on disk before the next is chosen
  // Another suggestion is counted on its own.
  EXPECT_EQ(fs.reserve("notes"), "notes");
  EXPECT_EQ(fs.reserve("notes"), "notes 2");
}

TEST(DownloadReservation, NamesTakenLeftOrTooLongForTheFileSystem) {
  const std::string a300 = times("a", 300);
  struct Case {
    const char* what;
    std::set<std::string> names;
    std::string suggested;
    size_t nameMax, realNameMax;
    std::set<std::string> refused;
    std::optional<std::string> expected;
  } cases[] = {
      {"free", {}, "report.txt", 243, 255, {}, "report.txt"},
      {"taken", {"report.txt"}, "report.txt", 243, 255, {}, "report 2.txt"},
      {"nothing suggested", {"download"}, "", 243, 255, {}, "download 2"},
      {"folders dropped", {}, "../../etc/passwd", 243, 255, {}, "passwd"},
      // An interrupted download's partial file is neither reused nor moved aside.
      {"partial file left", {"report.txt.wkdownload"}, "report.txt", 243, 255, {}, "report 2.txt"},
      {"long base", {}, a300 + ".txt", 243, 255, {}, times("a", 239) + ".txt"},
      {"long base taken",
       {times("a", 239) + ".txt"},
       a300 + ".txt",
       243,
       255,
       {},
       times("a", 237) + " 2.txt"},
      // The file system says 255 and takes 143 (eCryptfs).
      {"shorter than told", {}, a300 + ".txt", 243, 143, {}, times("a", 139) + ".txt"},
      {"shorter than told, taken",
       {times("a", 139) + ".txt"},
       a300 + ".txt",
       243,
       143,
       {},
       times("a", 137) + " 2.txt"},
      {"no limit told", {}, a300, 0, 255, {}, times("a", 255)},
      {"folder refuses", {}, "report.txt", 243, 255, {"report.txt"}, std::nullopt},
      {"refused after taken", {"report.txt"}, "report.txt", 243, 255, {"report 2.txt"}, std::nullopt},
      {"no name fits", {}, "report.txt", 243, 0, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFolder fs;
    fs.names = c.names;
    fs.realNameMax = c.realNameMax;
    fs.refused = c.refused;
    const auto got = fs.reserve(c.suggested, c.nameMax);
    EXPECT_EQ(got, c.expected);
    // What was created is what was answered, and nothing else.
    EXPECT_EQ(fs.created, got ? std::vector<std::string>{*got} : std::vector<std::string>{});
  }
}

TEST(DownloadNames, ShortenedToTheLimitKeepingTheExtension) {
  const std::string e150 = times("\xc3\xa9", 150);  // "é": two bytes
  struct Case {
    std::string base, extension;
    unsigned long long n;
    size_t nameMax;
    std::string expected;
  } cases[] = {
      {"report", "txt", 1, 255, "report.txt"},
      {"report", "txt", 3, 255, "report 3.txt"},
      {"notes", "", 2, 255, "notes 2"},
      {"reporting", "txt", 12, 14, "reporti 12.txt"},
      // Cut between characters, never inside one.
      {e150, "txt", 1, 243, times("\xc3\xa9", 119) + ".txt"},
      {e150, "txt", 2, 243, times("\xc3\xa9", 118) + " 2.txt"},
      {e150, "", 1, 11, times("\xc3\xa9", 5)},
      // An extension of up to half the room is kept.
      {times("b", 300), times("e", 100), 1, 255, times("b", 154) + "." + times("e", 100)},
      {times("b", 300), times("e", 126), 1, 255, times("b", 128) + "." + times("e", 126)},
      // A longer one is no extension: the whole name is cut.
      {times("b", 300), times("e", 127), 1, 255, times("b", 255)},
      {"report", "txt", 12, 12, "report.tx 12"},
      {"a", times("x", 300), 2, 255, "a." + times("x", 251) + " 2"},
      // Names of nothing, or of the folder and its parent, are none.
      {"\xc3\xa9", "", 1, 1, ""},
      {"...", "", 1, 2, ""},
      {"report", "txt", 100, 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base.substr(0, 20) + "|" + c.extension.substr(0, 20) + " " + std::to_string(c.n) + " " +
                 std::to_string(c.nameMax));
    const std::string got = Downloads::numberedName(c.base, c.extension, c.n, c.nameMax);
    EXPECT_EQ(got, c.expected);
    EXPECT_LE(got.size(), c.nameMax);
  }
}

TEST(DownloadNames, RoomIsLeftForTheEnginesPartialFile) {
  const std::pair<long, size_t> cases[] = {
      {255, 243}, {0, 243}, {-1, 243}, {143, 131}, {1024, 1012}, {14, 14},
  };
  for (auto [reported, usable] : cases) EXPECT_EQ(Downloads::usableNameMax(reported), usable) << reported;
  // The engine's partial file, and what it moves aside, fit.
  EXPECT_LE(Downloads::usableNameMax(255) + Downloads::partialSuffix.size() + 1, 255u);
}

TEST(DownloadReservation, OnlyTheEmptyFileReservedIsStillOurs) {
  const Downloads::FileState made{7, 1234, 0, true};
  const std::pair<std::optional<Downloads::FileState>, bool> cases[] = {
      {Downloads::FileState{7, 1234, 0, true}, true},
      {std::nullopt, false},                              // gone: the engine removed it
      {Downloads::FileState{7, 1234, 512, true}, false},  // written into
      {Downloads::FileState{7, 4321, 0, true}, false},    // replaced
      {Downloads::FileState{8, 1234, 0, true}, false},    // another file system
      {Downloads::FileState{7, 1234, 0, false}, false},   // not a file
  };
  for (const auto& [now, ours] : cases) EXPECT_EQ(Downloads::stillReserved(made, now), ours);
}

TEST(DownloadReservation, AnEndedDownloadShowsOnlyItsFileAndRemovesOnlyItsReservation) {
  using Downloads::Ending;
  using Downloads::FileState;
  const FileState made{1, 42, 0, true};
  const FileState written{1, 43, 1024, true};  // the engine's file, renamed over the reservation
  struct Case {
    const char* name;
    bool failed;
    std::optional<FileState> reserved, now;
    Ending ending;
  };
  const Case cases[] = {
      {"finished", false, made, written, {true, false}},
      {"finished, file gone since", false, made, std::nullopt, {false, false}},
      {"failed before the engine took over", true, made, made, {false, true}},
      {"failed, engine removed it", true, made, std::nullopt, {false, false}},
      {"failed, someone's file there now", true, made, written, {false, false}},
      {"failed without a reservation", true, std::nullopt, written, {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Downloads::ended(c.failed, c.reserved, c.now), c.ending);
  }
}
