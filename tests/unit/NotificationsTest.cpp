/*
 * Checks who may notify and how: which origin a permission is kept under, when a page's request
 * leads to a question, and how title and body are prepared for each backend. Most tests start from
 * settings whose "origin" string picks the page's own origin, and from kept entries that pair an
 * origin with true or false. Permissions are worked out from those two, and a changed set of
 * entries comes back as a new value. Notifications::Requests instead carries presses, documents
 * entered and left, and finished questions from call to call, so there the order of calls matters.
 */
#include <gtest/gtest.h>

#include "Fakes.hpp"
#include "shell/Notifications.hpp"

using namespace velmora;
using Notifications::Answer;
using Notifications::Permission;

namespace {

// In the unit of the times given to pressed() and request(), a million to the second; the request
// cases take it as the greatest age a press may have.
constexpr int64_t second = 1'000'000;

test::FakeDefaults withOrigin(const char* origin) {
  test::FakeDefaults d;
  // Null leaves the key out altogether, which is how the first case reaches the built-in origin.
  if (origin) d.strings["origin"] = origin;
  return d;
}

}  // namespace

TEST(Notifications, TheOriginIsKeptUnderTheEnginesNameForIt) {
  struct Case {
    const char* origin;
    const char* key;
    const char* host;
  };
  const Case cases[] = {
      {nullptr, "https://velmora.app", "velmora.app"},
      {"https://Notes.Example.com:443/", "https://notes.example.com", "notes.example.com"},
      {"http://127.0.0.1:8080/e2e/", "http://127.0.0.1:8080", "127.0.0.1:8080"},
      {"http://[::1]:81", "http://[::1]:81", "[::1]:81"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin ? c.origin : "(built in)");
    const auto settings = withOrigin(c.origin);
    EXPECT_EQ(Notifications::originKey(settings), c.key);
    EXPECT_EQ(Notifications::hostShown(settings), c.host);
  }
}

// Entries match on the whole origin, so a grant for port 9090, or for https, says nothing about
// http on port 8080. With no match both of the engine's lists stay empty, whatever else is kept.
TEST(Notifications, OnlyTheOriginsOwnEntryCountsAndReachesTheEngine) {
  const auto settings = withOrigin("http://127.0.0.1:8080");
  struct Case {
    const char* name;
    Notifications::Kept kept;
    Permission permission;
    std::vector<std::string> allowed, denied;
  };
  const Case cases[] = {
      {"nothing kept", {}, Permission::NotAsked, {}, {}},
      {"granted", {{"http://127.0.0.1:8080", true}}, Permission::Granted, {"http://127.0.0.1:8080"}, {}},
      {"denied", {{"http://127.0.0.1:8080", false}}, Permission::Denied, {}, {"http://127.0.0.1:8080"}},
      {"an earlier origin's grant",
       {{"http://127.0.0.1:9090", true}, {"https://velmora.app", true}},
       Permission::NotAsked,
       {},
       {}},
      {"the same host on another scheme", {{"https://127.0.0.1:8080", true}}, Permission::NotAsked, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Notifications::permissionOf(c.kept, settings), c.permission);
    const auto initial = Notifications::initial(c.kept, settings);
    EXPECT_EQ(initial.allowed, c.allowed);
    EXPECT_EQ(initial.denied, c.denied);
  }
}

TEST(Notifications, AnAnswerIsKeptForTheOriginAndTakenBackAlone) {
  const auto settings = withOrigin("http://127.0.0.1:8080");
  // Another origin's grant, there to show that answering and forgetting leave it alone.
  const Notifications::Kept other{{"https://velmora.app", true}};
  auto kept = Notifications::answered(other, settings, false);
  EXPECT_EQ(Notifications::permissionOf(kept, settings), Permission::Denied);
  kept = Notifications::answered(kept, settings, true);
  EXPECT_EQ(Notifications::permissionOf(kept, settings), Permission::Granted);
  kept = Notifications::forgotten(kept, settings);
  EXPECT_EQ(Notifications::permissionOf(kept, settings), Permission::NotAsked);
  // Compares all the entries, so a leftover for this origin fails the test just as a lost grant of
  // the other one would.
  EXPECT_EQ(kept, other);
}

TEST(Notifications, ARequestIsAskedOnlyForTheOriginsDocumentRightAfterAPress) {
  const auto settings = withOrigin("http://127.0.0.1:8080");
  // A Sender pairs a document's URL with its origin; the cases below set the two against each
  // other.
  const Server::Sender own{"http://127.0.0.1:8080/app", "http://127.0.0.1:8080"};
  const Server::Sender foreign{"http://localhost:8080/frame", "http://localhost:8080"};
  // A sandboxed document has an opaque origin, written "null", although its URL is the page's own.
  const Server::Sender sandboxed{"http://127.0.0.1:8080/app", "null"};
  // Judged by its URL alone, this one would pass for the page's own document.
  const Server::Sender disguised{"http://127.0.0.1:8080/app", "http://localhost:8080"};
  enum class Inside { Nobody, Own, Foreign, Sandboxed, Disguised, ForeignInOwn, OwnInForeign };
  struct Case {
    const char* name;
    Inside inside;
    Permission kept;
    std::optional<int64_t> pressedAgo;  // none: no press at all
    Answer answer;
  };
  const auto N = Permission::NotAsked, G = Permission::Granted, D = Permission::Denied;
  // The limit is inclusive: with now at 100 seconds, a press at 99 seconds still asks and one a
  // microsecond earlier does not. A kept grant needs no press and a kept denial is not overcome by
  // one, but neither counts unless the document entered last is the origin's own.
  const Case cases[] = {
      {"own, just pressed", Inside::Own, N, 0, Answer::Ask},
      {"own, pressed a second ago", Inside::Own, N, second, Answer::Ask},
      {"own, pressed long ago", Inside::Own, N, second + 1, Answer::Deny},
      {"own, never pressed", Inside::Own, N, std::nullopt, Answer::Deny},
      {"own, granted, no press", Inside::Own, G, std::nullopt, Answer::Allow},
      {"own, denied, pressed", Inside::Own, D, 0, Answer::Deny},
      {"no document told", Inside::Nobody, G, 0, Answer::Deny},
      {"a foreign frame, pressed", Inside::Foreign, N, 0, Answer::Deny},
      {"a foreign frame, origin granted", Inside::Foreign, G, 0, Answer::Deny},
      {"an own page in a sandbox", Inside::Sandboxed, G, 0, Answer::Deny},
      {"another origin with an own URL", Inside::Disguised, G, 0, Answer::Deny},
      {"foreign inside own", Inside::ForeignInOwn, G, 0, Answer::Deny},
      {"own inside foreign", Inside::OwnInForeign, G, 0, Answer::Allow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Notifications::Requests r;
    const int64_t now = 100 * second;
    // The press comes before any document is entered, so the Ask cases also show that entering one
    // does not use the press up.
    if (c.pressedAgo) r.pressed(now - *c.pressedAgo);
    switch (c.inside) {
      case Inside::Nobody:
        break;
      case Inside::Own:
        r.entered(own, settings);
        break;
      case Inside::Foreign:
        r.entered(foreign, settings);
        break;
      case Inside::Sandboxed:
        r.entered(sandboxed, settings);
        break;
      case Inside::Disguised:
        r.entered(disguised, settings);
        break;
      // The document entered last decides, so the grant of the page around the frame does not
      // reach the foreign frame.
      case Inside::ForeignInOwn:
        r.entered(own, settings);
        r.entered(foreign, settings);
        break;
      case Inside::OwnInForeign:
        r.entered(foreign, settings);
        r.entered(own, settings);
        break;
    }
    EXPECT_EQ(r.request(c.kept, now), c.answer);
  }
}

// One object serves the whole test, because the point is what each call leaves for the next.
// Asking uses the press up: Ask at 0, Deny at 1 and 2, and Ask again once there is a new press at
// 3.
TEST(Notifications, APressAsksOnceAndALeftDocumentAsksNoMore) {
  const auto settings = withOrigin("http://127.0.0.1:8080");
  const Server::Sender own{"http://127.0.0.1:8080/app", "http://127.0.0.1:8080"};
  Notifications::Requests r;
  r.pressed(0);
  r.entered(own, settings);
  EXPECT_EQ(r.request(Permission::NotAsked, 0), Answer::Ask);
  // While the question is up, and after it, the same press asks nothing more.
  EXPECT_EQ(r.request(Permission::NotAsked, 1), Answer::Deny);
  r.questionDone();
  EXPECT_EQ(r.request(Permission::NotAsked, 2), Answer::Deny);
  r.pressed(3);
  EXPECT_EQ(r.request(Permission::NotAsked, 3), Answer::Ask);
  r.questionDone();
  r.left();
  r.pressed(4);
  EXPECT_EQ(r.request(Permission::NotAsked, 4), Answer::Deny);  // nobody inside any more
  r.left();                                                     // one too many: still nobody
  // A grant needs no press, so this Deny can come only from there being no document inside.
  EXPECT_EQ(r.request(Permission::Granted, 5), Answer::Deny);
}

// Only the Freedesktop backend gets the body with its markup characters turned into entities. The
// other two get the text as it is, since escaping there would put the entities themselves before
// the reader.
TEST(Notifications, TheBodyIsEscapedWhereTheDesktopReadsMarkup) {
  using Notifications::Backend;
  EXPECT_EQ(Notifications::backendOf(true, true), Backend::Portal);
  EXPECT_EQ(Notifications::backendOf(false, true), Backend::Gtk);
  EXPECT_EQ(Notifications::backendOf(false, false), Backend::Freedesktop);
  struct Case {
    Backend backend;
    const char* body;
  };
  const Case cases[] = {
      {Backend::Freedesktop, "&lt;b&gt;Ann&lt;/b&gt; &amp; &lt;a href=&quot;x&quot;&gt;"},
      {Backend::Gtk, "<b>Ann</b> & <a href=\"x\">"},
      {Backend::Portal, "<b>Ann</b> & <a href=\"x\">"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.backend));
    const auto s = Notifications::shown("<i>Title</i>", "<b>Ann</b> & <a href=\"x\">", c.backend);
    EXPECT_EQ(s.title, "<i>Title</i>");  // a summary is plain text everywhere
    EXPECT_EQ(s.body, c.body);
  }
  EXPECT_EQ(Notifications::desktopId(42), "page-42");
}
