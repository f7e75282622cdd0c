#include <gtest/gtest.h>

#include "Fakes.hpp"
#include "shell/AskingSite.hpp"

using namespace velmora;

namespace {

test::FakeDefaults withOrigin(const char* origin) {
  test::FakeDefaults settings;
  settings.strings["origin"] = origin;
  return settings;
}

}  // namespace

// The dialog names the site of the document inside the call, by its security origin; a document that
// cannot be told apart is named by nobody, never by the origin.
TEST(AskingSite, TheDocumentInsideTheCallNamesTheDialog) {
  using Reports = std::vector<std::optional<Server::Sender>>;  // entered, or left (none)
  const Server::Sender own{"http://127.0.0.1:8080/app", "http://127.0.0.1:8080"};
  const Server::Sender foreign{"http://localhost:8080/frame", "http://localhost:8080"};
  const struct {
    const char* name;
    const char* origin;  // the setting
    Reports reports;
    const char* site;
  } cases[] = {
      {"the origin's page", "http://127.0.0.1:8080", {own}, "127.0.0.1:8080"},
      {"another site's frame", "http://127.0.0.1:8080", {foreign}, "localhost:8080"},
      {"nobody told", "http://127.0.0.1:8080", {}, ""},
      {"told and gone", "http://127.0.0.1:8080", {own, std::nullopt}, ""},
      {"one too many gone, then a frame", "http://127.0.0.1:8080", {std::nullopt, foreign}, "localhost:8080"},
      {"a frame inside the origin's call", "http://127.0.0.1:8080", {own, foreign}, ""},
      {"the origin inside a frame's call", "http://127.0.0.1:8080", {foreign, own}, ""},
      {"a nested call left", "http://127.0.0.1:8080", {foreign, own, std::nullopt}, "localhost:8080"},
      {"a sandboxed own page", "http://127.0.0.1:8080", {{{"http://127.0.0.1:8080/app", "null"}}}, ""},
      {"a data: page", "http://127.0.0.1:8080", {{{"data:text/html,x", "null"}}}, ""},
      // The security origin says whose it is, not the URL: an own blank frame is the origin's, and an
      // own address in another site's document is that site's.
      {"an own blank frame",
       "https://notes.example.com",
       {{{"about:blank", "https://notes.example.com"}}},
       "notes.example.com"},
      {"another origin at an own URL",
       "https://notes.example.com",
       {{{"https://notes.example.com/app", "https://evil.example"}}},
       "evil.example"},
      {"the scheme's own port left out",
       "https://notes.example.com",
       {{{"https://ads.example/x", "https://ads.example"}}},
       "ads.example"},
      {"another port shown",
       "https://notes.example.com",
       {{{"https://ads.example:8443/", "https://ads.example:8443"}}},
       "ads.example:8443"},
      {"an IPv6 site", "https://notes.example.com", {{{"http://[::1]:9/", "http://[::1]:9"}}}, "[::1]:9"},
      // Plain http of the origin's host is not the origin: it says so by its scheme.
      {"plain http of an https origin's host",
       "https://notes.example.com",
       {{{"http://notes.example.com/", "http://notes.example.com"}}},
       "http://notes.example.com"},
      {"neither http nor https", "https://notes.example.com", {{{"file:///tmp/x.html", "file://"}}}, ""},
      {"an origin with a path",
       "https://notes.example.com",
       {{{"https://a.example/", "https://a.example/x"}}},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto settings = withOrigin(c.origin);
    AskingSite::Callers callers;
    for (const auto& r : c.reports) {
      if (r)
        callers.entered(*r);
      else
        callers.left();
    }
    for (const auto kind : {Panels::Kind::Alert, Panels::Kind::Confirm, Panels::Kind::Prompt})
      EXPECT_EQ(AskingSite::siteOf(callers.asker(kind), settings), c.site);
    // A call's report is not a beforeunload's.
    EXPECT_EQ(callers.asker(Panels::Kind::BeforeUnload), std::nullopt);
  }
}

// "Leave this page?" is the document's whose beforeunload began last: the engine asks the main frame's and
// then each frame's in turn, and puts the question after the one that wants it; the report is good for
// one question.
TEST(AskingSite, LeaveThisPageIsAskedForTheLastDocumentToBeginUnloading) {
  const auto settings = withOrigin("http://127.0.0.1:8080");
  const Server::Sender own{"http://127.0.0.1:8080/app", "http://127.0.0.1:8080"};
  const Server::Sender foreign{"http://localhost:8080/frame", "http://localhost:8080"};
  const Server::Sender sandboxed{"http://127.0.0.1:8080/frame", "null"};
  const struct {
    const char* name;
    std::vector<Server::Sender> unloading;
    std::vector<const char*> sites;  // of the questions that follow, one after the other
  } cases[] = {
      {"the page", {own}, {"127.0.0.1:8080", ""}},
      {"the page, then a frame that asks", {own, foreign}, {"localhost:8080", ""}},
      {"a frame, then the page that asks", {foreign, own}, {"127.0.0.1:8080"}},
      {"a sandboxed frame", {own, sandboxed}, {""}},
      {"nobody told", {}, {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AskingSite::Callers callers;
    for (const auto& s : c.unloading) callers.unloading(s);
    // Inside a call of its own, a frame still does not name the page's question.
    callers.entered(foreign);
    for (const char* site : c.sites)
      EXPECT_EQ(AskingSite::siteOf(callers.asker(Panels::Kind::BeforeUnload), settings), site);
  }
}
