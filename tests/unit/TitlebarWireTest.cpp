/*
 * Packs reports from the page into length-prefixed frames, feeds the bytes to a Reader in chosen
 * pieces and compares what comes out. The first tests cover the wire alone: splitting and joining,
 * malformed frames, and oversized or unexpected fields that the sender replaces before writing.
 * The last test joins the parts: frames go through a Reader, its reports go to a WebShell as
 * channel messages, and a mouse press then shows whether the shell drags or passes the press on. A
 * Reader keeps state between feeds, both an unfinished frame and its broken mark, so each case
 * starts with a new one.
 */
#include <gtest/gtest.h>

#include "Fakes.hpp"
#include "shell/TitlebarChannel.hpp"
#include "shell/TitlebarWire.hpp"
#include "shell/WebShell.hpp"

using namespace velmora;
using Titlebar::Outcome;
using TitlebarWire::Report;

namespace {

const std::string ours = "http://127.0.0.1:8080/app", origin = "http://127.0.0.1:8080";

// Joins the frames with nothing between them, so the length prefixes alone must tell the reader
// where each one ends.
std::string frames(const std::vector<Report>& reports) {
  std::string out;
  for (const Report& r : reports) out += TitlebarWire::frame(r);
  return out;
}

// Lowest byte first: le32(16) gives the bytes 16, 0, 0, 0. The braces build the string from a list
// of characters, so the zero bytes are kept.
std::string le32(std::uint32_t n) {
  return {char(n & 0xff), char((n >> 8) & 0xff), char((n >> 16) & 0xff), char(n >> 24)};
}

}  // namespace

TEST(TitlebarWire, ReportsComeOutAsTheyWentInHoweverTheBytesAreSplit) {
  const std::vector<std::vector<Report>> lists = {
      {},
      {{ours, origin, "true", true}},
      {{ours, origin, "true", true}, {ours, origin, "false", true}},
      {{"", "", "", false}, {"http://localhost:8080/ad", "http://localhost:8080", "null", false}},
      {{ours, "null", "#c8d8e8ff", true},
       {ours, origin, "true", true},
       {std::string(70000, 'u'), origin, "false", true}},
  };
  for (const auto& reports : lists) {
    const std::string bytes = frames(reports);
    // Sizes 1 and 2 cut inside the four-byte length, 5 cuts just behind it, and 4096 spreads the
    // 70000-byte URL over many feeds. The last size hands over all the bytes in one feed.
    for (const std::size_t piece :
         {std::size_t(1), std::size_t(2), std::size_t(5), std::size_t(4096), bytes.size() + 1}) {
      SCOPED_TRACE(testing::Message() << reports.size() << " reports in pieces of " << piece);
      TitlebarWire::Reader reader;
      std::vector<Report> out;
      // The last piece may be shorter, since substr stops at the end of the bytes. One reader
      // takes all the pieces, so it has to hold an unfinished frame from one feed to the next.
      for (std::size_t at = 0; at < bytes.size(); at += piece)
        for (Report& r : reader.feed(std::string_view(bytes).substr(at, piece))) out.push_back(std::move(r));
      EXPECT_EQ(out, reports);
      EXPECT_FALSE(reader.broken());
    }
  }
}

TEST(TitlebarWire, WhatIsNoFrameEndsTheLine) {
  const std::string good = TitlebarWire::frame({ours, origin, "true", true});
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t reports;  // taken before it
    bool broken;
    std::string next = {};  // fed after it: a whole report unless said
  };
  // The length counts what follows it: a main-frame byte, a body-length byte, the body, a
  // four-byte URL length, the URL, and the origin as the rest. With no texts that makes 6, so a
  // length of 5 cannot be a frame. In the last case 2 + 4 + 2 = 8 is used up by the URL "ab",
  // which leaves an empty origin and still counts as a report.
  const Case cases[] = {
      {"a report", good, 1, false},
      {"half a frame waits for the rest", good.substr(0, 7), 0, false, good.substr(7)},
      {"shorter than its fixed part", le32(5) + std::string(5, '\0'), 0, true},
      {"longer than any frame", good + le32(TitlebarWire::maxFrame), 1, true},
      {"a main-frame byte neither 0 nor 1", le32(6) + std::string("\x02\x00", 2) + le32(0), 0, true},
      {"a body longer than the longest",
       le32(16) + std::string("\x01\x0a", 2) + std::string(10, 't') + le32(0), 0, true},
      {"a body past the frame", le32(6) + std::string("\x01\x05", 2) + le32(0), 0, true},
      {"a URL past the frame", le32(8) + std::string("\x01\x00", 2) + le32(3) + "ab", 0, true},
      {"the URL ends the frame: no origin", le32(8) + std::string("\x01\x00", 2) + le32(2) + "ab", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TitlebarWire::Reader reader;
    EXPECT_EQ(reader.feed(c.bytes).size(), c.reports);
    EXPECT_EQ(reader.broken(), c.broken);
    // Nothing more is taken from a broken line, however good.
    EXPECT_EQ(reader.feed(c.next.empty() ? good : c.next).size(), c.broken ? 0u : 1u);
  }
}

TEST(TitlebarWire, TheSenderWritesOnlyWhatTheReaderTakes) {
  struct Case {
    const char* name;
    Report sent, read;
  };
  // This text alone fills the largest frame, so with the length and the fixed fields around it the
  // frame would be too long.
  const std::string huge(TitlebarWire::maxFrame, 'u');
  // The reader breaks on a body of ten characters, as the quoted word here is, so the sender must
  // write null in its place. Otherwise one odd body would end the line for the reports after it.
  const Case cases[] = {
      {"as it is", {ours, origin, "#00000000", true}, {ours, origin, "#00000000", true}},
      // No document of the origin has such an address: an empty one belongs to none.
      {"a URL too long for a frame", {huge, origin, "true", true}, {"", origin, "true", true}},
      {"an origin too long as well", {huge, huge, "true", true}, {"", "", "true", true}},
      {"a body the extension never sends",
       {ours, origin, "\"truthful\"", true},
       {ours, origin, "null", true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TitlebarWire::Reader reader;
    const std::string bytes = TitlebarWire::frame(c.sent);
    EXPECT_LE(bytes.size(), TitlebarWire::maxFrame);
    const auto out = reader.feed(bytes);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], c.read);
  }
}

// The shell reads the line before it decides a press: the press is decided with every report that
// has arrived whole by then, in order, and with the trust rule of the channel.
TEST(TitlebarWire, APressIsDecidedWithEveryReportWhollyArrived) {
  // The two untrusted reports fail for different reasons: one has a foreign origin, the other has
  // the right origin but comes from a subframe.
  const Report over{ours, origin, "true", true}, off{ours, origin, "false", true};
  const Report foreignOver{"http://localhost:8080/ad", "http://localhost:8080", "true", false};
  const Report subframeOver{ours + "#sub", origin, "true", false};
  struct Case {
    const char* name;
    bool before;                     // the flag as last told
    std::vector<std::string> reads;  // what each read before a press takes
    std::vector<Outcome> presses;    // the press after each read
  };
  const std::string one = TitlebarWire::frame(over);
  // For the split report, the first nine bytes complete nothing and the press passes on; the rest
  // completes it and the next press drags. The last case claims to be a main frame, so its foreign
  // origin alone must be enough to refuse it.
  const Case cases[] = {
      {"over the band, in one piece", false, {one}, {Outcome::Drag}},
      {"half of it is not yet", false, {one.substr(0, 9), one.substr(9)}, {Outcome::PassOn, Outcome::Drag}},
      {"over, then off, together", false, {frames({over, off})}, {Outcome::PassOn}},
      {"off, then over, together", true, {frames({off, over})}, {Outcome::Drag}},
      {"off in the next read", false, {one, TitlebarWire::frame(off)}, {Outcome::Drag, Outcome::PassOn}},
      {"nothing new keeps the last word", true, {"", ""}, {Outcome::Drag, Outcome::Drag}},
      {"a foreign frame cannot set it", false, {frames({foreignOver, subframeOver})}, {Outcome::PassOn}},
      {"nor clear it",
       true,
       {TitlebarWire::frame({"http://localhost:8080/ad", "http://localhost:8080", "false", true})},
       {Outcome::Drag}},
  };
  // The buttons and the press are the same in each case, so a different outcome can only come from
  // the flag and the reports.
  const auto buttons = Titlebar::lightFrames(16, 16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Services s;
    s.defaults.strings["origin"] = origin;
    test::FakeWebView view;
    WebShell shell(view, s.all());
    shell.titlebarMessage(nlohmann::json(c.before));
    TitlebarWire::Reader reader;
    std::vector<Outcome> presses;
    for (const std::string& bytes : c.reads) {
      for (const Report& r : reader.feed(bytes))
        shell.titlebarMessage(TitlebarChannel::Message{{r.url, r.origin}, r.mainFrame, r.body});
      // Pressed only after all reports of this read are handed over, so for off and over in one
      // read the later one decides.
      presses.push_back(shell.titlebarMouseDown({true, 300, 23, 1}, buttons));
    }
    EXPECT_EQ(presses, c.presses);
  }
}
