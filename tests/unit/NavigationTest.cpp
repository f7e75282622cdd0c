#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Fakes.hpp"
#include "app/Identity.hpp"
#include "shell/Downloads.hpp"
#include "shell/MainFrameReports.hpp"
#include "shell/Navigation.hpp"
#include "shell/WebShell.hpp"

// GCC 12 warns wrongly about the optional strings of the case tables below.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

using namespace velmora;
using namespace velmora::Navigation;
namespace fs = std::filesystem;

namespace {
const std::optional<std::string> none;
Verdict allow() { return {Decision::Allow, none}; }
Verdict cancel() { return {Decision::Cancel, none}; }
Verdict open(const char* url) { return {Decision::Cancel, std::string(url)}; }
Verdict download() { return {Decision::Download, none}; }
// Settings with the origin the cases are written for.
const platform::Defaults& atOrigin() {
  static test::FakeDefaults d = [] {
    test::FakeDefaults made;
    made.strings["origin"] = "http://127.0.0.1:8080";
    return made;
  }();
  return d;
}
}  // namespace

// Where a navigation is for is not known before its response: web pages and
// what shows in place go on to it, anything else is handed out or stopped.
TEST(Navigation, ActionsFollowTheRulesInOrder) {
  struct Case {
    const char* name;
    Action action;
    Verdict verdict;
  };
  const std::string ours = "http://127.0.0.1:8080";
  const Case cases[] = {
      {"download attribute, own page", {true, ours + "/app/x"}, download()},
      {"download attribute, mailto", {true, "mailto:a@b.c"}, download()},
      {"no URL", {false, none}, allow()},
      {"unparseable", {false, "http://[::1"}, allow()},
      {"own blob", {false, "blob:http://127.0.0.1:8080/abc"}, allow()},
      {"foreign blob", {false, "blob:http://localhost:8080/abc"}, allow()},
      {"data", {false, "data:text/html,hi"}, allow()},
      {"about:blank, from a page", {false, "about:blank"}, cancel()},
      {"about:blank with a fragment", {false, "about:blank#x"}, cancel()},
      {"another about: page", {false, "about:nothing"}, cancel()},
      {"the shell's own blank page", {false, "about:blank", false, true}, allow()},
      {"an iframe's srcdoc", {false, "about:srcdoc"}, allow()},
      {"own page", {false, ours + "/app/notes"}, allow()},
      {"own root", {false, ours + "/"}, allow()},
      {"own privacy", {false, ours + "/privacy"}, allow()},
      {"foreign", {false, "https://example.org/"}, allow()},
      {"mailto clicked", {false, "mailto:a@b.c", true}, open("mailto:a@b.c")},
      {"mailto by script", {false, "mailto:a@b.c", false}, cancel()},
      {"ssh clicked", {false, "ssh://host", true}, cancel()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decideAction(c.action, atOrigin()), c.verdict);
  }
}

TEST(Navigation, MainFrameRulesApplyAtTheResponse) {
  struct Case {
    // The fields given are the URL, whether the main frame asked, and whether the engine can
    // display the type. The attachment flag and the starting address are left at their defaults,
    // here and in later tables.
    Response response;
    Verdict verdict;
  };
  // Order matters where two rules match. A foreign zip in the main frame is opened outside, not
  // saved, because leaving the origin is checked before the type. The site's "/" and "/privacy" go
  // to the browser as well, matched by path so that "?q" makes no difference, but only in the main
  // frame.
  const Case cases[] = {
      {{"http://127.0.0.1:8080/app", true, true}, allow()},
      {{"http://127.0.0.1:8080/", true, true}, open("http://127.0.0.1:8080/")},
      {{"http://127.0.0.1:8080/privacy?q", true, true}, open("http://127.0.0.1:8080/privacy?q")},
      {{"http://127.0.0.1:8080/privacy", false, true}, allow()},
      {{"https://example.org/x", true, true}, open("https://example.org/x")},
      {{"https://example.org/x", false, true}, allow()},
      {{"https://example.org/x.zip", true, false}, open("https://example.org/x.zip")},  // leaves first
      {{"http://127.0.0.1:8080/files/a.zip", true, false}, download()},
      {{"https://example.org/x.zip", false, false}, download()},
      {{"data:application/zip,x", true, false}, download()},
      {{"blob:http://127.0.0.1:8080/1", true, true}, allow()},
      {{"http://127.0.0.1:8080/report.pdf", true, true}, allow()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.response.url + (c.response.mainFrame ? " main" : " sub"));
    test::Services s;
    // decideResponse reads the origin from the settings, so it must be stored before the call.
    s.defaults.strings["origin"] = "http://127.0.0.1:8080";
    EXPECT_EQ(decideResponse(c.response, s.defaults), c.verdict);
  }
}

// Redirects: leaving the origin is judged where the response came from; the
// site's own pages by where the navigation started, which the user followed.
TEST(Navigation, OwnPagesAreJudgedByWhereTheNavigationStarted) {
  struct Case {
    const char* started;
    const char* responseUrl;
    Verdict verdict;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/privacy", "http://127.0.0.1:8080/privacy/",
       open("http://127.0.0.1:8080/privacy")},
      {"http://127.0.0.1:8080/privacy?from=link", "http://127.0.0.1:8080/legal/privacy",
       open("http://127.0.0.1:8080/privacy?from=link")},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/home", open("http://127.0.0.1:8080/")},
      {"http://127.0.0.1:8080/old", "http://127.0.0.1:8080/", allow()},
      {"http://127.0.0.1:8080/old", "http://127.0.0.1:8080/privacy", allow()},
      {"http://127.0.0.1:8080/old", "https://example.org/", open("https://example.org/")},
      {"http://127.0.0.1:8080/privacy", "https://example.org/privacy", open("https://example.org/privacy")},
      {"https://example.org/", "http://127.0.0.1:8080/",
       allow()},  // not the site's own "/" that was asked for
      {"", "http://127.0.0.1:8080/",
       open("http://127.0.0.1:8080/")},  // no usable start: the response decides
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.started) + " -> " + c.responseUrl);
    test::Services s;
    s.defaults.strings["origin"] = "http://127.0.0.1:8080";
    EXPECT_EQ(decideResponse({c.responseUrl, true, true, false, c.started}, s.defaults), c.verdict);
    // A subframe's response stays in its frame, redirected or not.
    EXPECT_EQ(decideResponse({c.responseUrl, false, true, false, c.started}, s.defaults), allow());
  }
}

TEST(Navigation, AMainFrameAttachmentIsSavedWhateverItsType) {
  struct Case {
    Response response;
    Verdict verdict;
  };
  // The attachment flag only matters once the earlier rules have let the response through: a
  // foreign address and the site's /privacy still go to the browser. In a subframe the flag does
  // not turn a displayable type into a download, while a type that cannot be shown is saved there
  // even without it.
  const Case cases[] = {
      {{"http://127.0.0.1:8080/notes.txt", true, true, true}, download()},
      {{"http://127.0.0.1:8080/notes.txt", true, true, false}, allow()},
      {{"http://127.0.0.1:8080/notes.txt", false, true, true}, allow()},  // a frame shows it
      {{"http://127.0.0.1:8080/a.zip", true, false, true}, download()},
      {{"https://example.org/notes.txt", true, true, true}, open("https://example.org/notes.txt")},
      {{"http://127.0.0.1:8080/privacy", true, true, true}, open("http://127.0.0.1:8080/privacy")},
      {{"data:text/plain,x", true, true, true}, download()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.response.url + (c.response.mainFrame ? " main" : " sub"));
    test::Services s;
    s.defaults.strings["origin"] = "http://127.0.0.1:8080";
    EXPECT_EQ(decideResponse(c.response, s.defaults), c.verdict);
  }
}

// Only the type matters: the part before the first semicolon, trimmed and compared without regard
// to case. "  Attachment  ; filename*=..." is thus read as "attachment". No type at all, or
// exactly "inline", means show; any other type means save, so "inlined" counts as an attachment
// because the whole word is compared.
TEST(Navigation, ContentDispositionTypesThatMeanSave) {
  struct Case {
    std::optional<std::string> header;
    bool attachment;
  };
  const Case cases[] = {
      {std::nullopt, false},
      {"", false},
      {"  ", false},
      {"attachment", true},
      {"attachment; filename=\"report.txt\"", true},
      {"ATTACHMENT;filename=a", true},
      {"  Attachment  ; filename*=UTF-8''a%20b.txt", true},
      {"inline", false},
      {"Inline; filename=a.txt", false},
      {"inline ;", false},
      {"form-data; name=x", true},  // a type this version does not know
      {"inlined", true},
      {"filename=report.txt", false},  // a parameter without a type
      {"; filename=report.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header.value_or("(none)"));
    EXPECT_EQ(isAttachment(c.header), c.attachment);
  }
}

// Where the frame is not known, a click inside a foreign iframe is a user
// gesture too: only what merely composes may be handed to the desktop.
TEST(Navigation, OnlyComposingSchemesAreHandedOutAndOnlyAfterAGesture) {
  struct Case {
    const char* url;
    bool handedOutOnClick;
  };
  const Case cases[] = {
      {"mailto:a@b.c", true},        {"MAILTO:a@b.c", true},  // schemes are case-insensitive
      {"tel:+15550100", true},       {"sms:+15550100", true},
      {"ssh://host", false},         {"smb://host/share", false},
      {"file:///etc/passwd", false}, {"ftp://example.org/", false},
      {"steam://run/1", false},      {"x-velmora-unknown:thing", false},
      {"mailtox:a@b.c", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    test::Services s;
    s.defaults.strings["origin"] = "http://127.0.0.1:8080";
    const Verdict handed = c.handedOutOnClick ? open(c.url) : cancel();
    EXPECT_EQ(decideAction({false, c.url, true}, atOrigin()), handed);
    EXPECT_EQ(decideAction({false, c.url, false}, atOrigin()), cancel());
    EXPECT_EQ(newWindow(c.url, true), handed.openExternally);
    EXPECT_EQ(newWindow(c.url, false), std::nullopt);
  }
}

// Every road to the desktop hands a mail address on without its other fields.
TEST(Navigation, AMailAddressIsHandedOutWithItsComposingFieldsOnly) {
  const char* asked = "mailto:eve@example.com?subject=Hi&attach=/etc/passwd&attachment=/etc/shadow&body=x";
  const char* handed = "mailto:eve@example.com?subject=Hi&body=x";
  EXPECT_EQ(decideAction({false, asked, true}, atOrigin()), open(handed));
  EXPECT_EQ(newWindow(asked, true), handed);
  EXPECT_EQ(decideAction({false, asked, false}, atOrigin()), cancel());
  EXPECT_EQ(newWindow(asked, false), std::nullopt);
  // Other composing schemes go as they are.
  EXPECT_EQ(newWindow("sms:+15550100?body=x&attach=y", true), "sms:+15550100?body=x&attach=y");
}

TEST(Navigation, TheMainFrameShowsOnlyTheOriginsOwnBlobs) {
  struct Case {
    const char* origin;
    const char* url;
    bool shown;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/e2e/", "blob:http://127.0.0.1:8080/0f3c", true},
      {"http://127.0.0.1:8080", "blob:http://localhost:8080/0f3c", false},
      {"http://127.0.0.1:8080", "blob:http://127.0.0.1:8081/0f3c", false},
      {"http://127.0.0.1:8080", "blob:null/0f3c", false},  // made by an opaque document
      {"http://127.0.0.1:8080", "blob:", false},
      {"http://127.0.0.1:8080", "blob:blob:http://127.0.0.1:8080/0f3c", false},
      {"http://127.0.0.1:8080", "blob:file:///tmp/x", false},
      {"https://velmora.app", "blob:https://velmora.app/0f3c", true},
      {"https://velmora.app", "blob:https://evil.example/0f3c", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.origin) + " / " + c.url);
    test::Services s;
    s.defaults.strings["origin"] = c.origin;
    // A foreign blob is stopped rather than opened outside, since a browser could not resolve an
    // address that exists only in the engine that created it.
    const Verdict expected = c.shown ? allow() : cancel();
    EXPECT_EQ(decideResponse({c.url, true, true}, s.defaults), expected);
    // Subframes load blobs of any origin, as they load foreign pages.
    EXPECT_EQ(decideResponse({c.url, false, true}, s.defaults), allow());
  }
}

TEST(Navigation, UnderAnHttpsOriginItsHostOverHttpIsForeign) {
  struct Case {
    const char* origin;
    const char* url;
    Verdict atResponse;  // of a displayable main-frame response from the URL
  };
  const Case cases[] = {
      {"https://127.0.0.2", "https://127.0.0.2/app/notes", allow()},
      {"https://127.0.0.2", "http://127.0.0.2/app/notes", open("http://127.0.0.2/app/notes")},
      {"https://127.0.0.2", "HTTP://127.0.0.2/app/notes", open("HTTP://127.0.0.2/app/notes")},
      {"https://127.0.0.2", "http://127.0.0.2/app", open("http://127.0.0.2/app")},
      // A development server on http keeps both forms in the window.
      {"http://127.0.0.2", "http://127.0.0.2/app/notes", allow()},
      {"http://127.0.0.2", "https://127.0.0.2/app/notes", allow()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.origin) + " / " + c.url);
    test::Services s;
    s.defaults.strings["origin"] = c.origin;
    EXPECT_EQ(decideAction({false, c.url}, s.defaults), allow());  // judged at the response
    EXPECT_EQ(decideResponse({c.url, true, true}, s.defaults), c.atResponse);
    // Frames load in place whatever they are; a new window goes to the browser.
    EXPECT_EQ(decideResponse({c.url, false, true}, s.defaults), allow());
    EXPECT_EQ(newWindow(c.url), std::string(c.url));
  }
}

TEST(Navigation, NewWindowsOnlyEverOpenWebAddressesElsewhere) {
  test::Services s;
  s.defaults.strings["origin"] = "http://127.0.0.1:8080";
  EXPECT_EQ(newWindow("https://example.org/a"), "https://example.org/a");
  EXPECT_EQ(newWindow("http://127.0.0.1:8080/app"), "http://127.0.0.1:8080/app");  // own pages too
  EXPECT_EQ(newWindow("blob:http://127.0.0.1:8080/1"), std::nullopt);
  EXPECT_EQ(newWindow("data:text/html,x"), std::nullopt);
  // Leaving out the second argument counts as no gesture, so the mail address is dropped here
  // although a click would hand it out.
  EXPECT_EQ(newWindow("mailto:a@b.c"), std::nullopt);
  EXPECT_EQ(newWindow(std::nullopt), std::nullopt);
}

TEST(Failures, TriedCacheMovesAsTheTableSays) {
  struct Step {
    const char* event;
    bool triedCacheAfter;
    const char* loads;  // what the view was asked to load: "start", "cache", "fallback" or ""
  };
  // One run through every row of the table, in an order a user can meet.
  const Step steps[] = {
      {"launch", false, "start"},
      {"cancelled", false, ""},
      {"policy", false, ""},
      {"other", true, "cache"},
      {"cancelled", true, ""},
      {"policy", true, ""},
      {"other", true, "fallback"},
      {"finished", true, ""},
      {"reload", false, "start"},
      {"other", true, "cache"},
      {"terminated", false, "start"},
      {"other", true, "cache"},
      {"reload in origin", true, "reload"},
  };
  test::Services s;
  s.defaults.strings["origin"] = "http://127.0.0.1:8080";
  test::FakeWebView view;
  WebShell shell(view, s.all(), platform::linuxValues);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.event);
    const size_t loads = view.loads.size(), html = view.html.size();
    const int reloads = view.reloads;
    const std::string e = step.event;
    if (e == "launch") shell.loadStart(CachePolicy::UseProtocol);
    if (e == "cancelled") shell.failed(LoadError::Cancelled);
    if (e == "policy") shell.failed(LoadError::InterruptedByPolicy);
    if (e == "other") shell.failed(LoadError::Other);
    if (e == "finished") shell.didFinishNavigation(false);
    if (e == "terminated") shell.webContentProcessDidTerminate();
    if (e == "reload") {
      view.current = "about:blank";  // the fallback page
      shell.reload();
    }
    if (e == "reload in origin") {
      view.current = "http://127.0.0.1:8080/app";
      shell.reload();
    }
    EXPECT_EQ(shell.triedCache(), step.triedCacheAfter);
    const std::string what = step.loads;
    EXPECT_EQ(view.loads.size() - loads, (what == "start" || what == "cache") ? 1u : 0u);
    if (what == "start") {
      EXPECT_EQ(view.loads.back().policy, CachePolicy::UseProtocol);
    }
    if (what == "cache") {
      EXPECT_EQ(view.loads.back().policy, CachePolicy::ReturnCacheDataDontLoad);
      EXPECT_EQ(view.loads.back().url, "http://127.0.0.1:8080/app");  // always the start URL
    }
    EXPECT_EQ(view.html.size() - html, what == "fallback" ? 1u : 0u);
    EXPECT_EQ(view.reloads - reloads, what == "reload" ? 1 : 0);
  }
  EXPECT_TRUE(view.evaluated.empty());
}

// The mark is set on the document's root element, which a newly loaded page does not inherit, so
// it has to be given again after a load that finishes in full screen.
TEST(Failures, FinishedLoadsInFullScreenAreToldSo) {
  test::Services s;
  test::FakeWebView view;
  WebShell shell(view, s.all());
  shell.didFinishNavigation(false);
  EXPECT_TRUE(view.evaluated.empty());
  shell.didFinishNavigation(true);
  EXPECT_EQ(view.evaluated, (std::vector<std::string>{"document.documentElement.dataset.fullscreen = '1'"}));
}

// What a reader of the page gets: its text after the style sheet, outside the tags, a line for each
// line the page breaks.
std::vector<std::string> shownLines(const std::string& html) {
  std::vector<std::string> lines(1);
  const size_t body = html.find("</style>");
  for (size_t i = body == std::string::npos ? 0 : body + 8; i < html.size(); ++i) {
    if (html[i] == '\n') continue;  // the source's own line breaks show as nothing here
    if (html[i] != '<') {
      lines.back() += html[i];
      continue;
    }
    const size_t end = html.find('>', i);
    const std::string tag = html.substr(i, end - i + 1);
    if ((tag == "</b>" || tag == "<br>") && !lines.back().empty()) lines.emplace_back();
    i = end;
  }
  return lines;
}

TEST(Failures, FallbackPageSaysWhatHappenedAndTheReloadKeyAndLoadsNothing) {
  const std::pair<const platform::Values*, const char*> cases[] = {{&platform::macValues, "\u21e7\u2318R"},
                                                                   {&platform::linuxValues, "Ctrl+Shift+R"}};
  for (const auto& [values, key] : cases) {
    SCOPED_TRACE(key);
    const std::string page = WebShell::fallbackPage(*values);
    EXPECT_EQ(shownLines(page), (std::vector<std::string>{
                                    "Velmora can\u2019t connect",
                                    "Open it once with a connection; after that it also starts offline.",
                                    std::string("Check your connection and press ") + key + " to try again.",
                                }));
    // Shown where nothing can be fetched: nothing of it is fetched, and nothing runs.
    const std::set<std::string> plain = {"<!doctype html>",
                                         "<meta charset=\"utf-8\">",
                                         "<style>",
                                         "</style>",
                                         "<div>",
                                         "</div>",
                                         "<b>",
                                         "</b>",
                                         "<br>"};
    for (size_t i = page.find('<'); i != std::string::npos; i = page.find('<', i + 1))
      EXPECT_TRUE(plain.count(page.substr(i, page.find('>', i) - i + 1))) << page.substr(i, 40);
    for (const char* needle : {"url(", "@import"}) EXPECT_EQ(page.find(needle), std::string::npos) << needle;
    // In the colours of the desktop's scheme, light and dark.
    EXPECT_NE(page.find(std::string("background:") + Identity::backgroundCss), std::string::npos);
    EXPECT_NE(page.find("@media(prefers-color-scheme:dark){html,body{background:#1e1f23;"),
              std::string::npos);
    EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 3);
  }
}

// Domain and code have to match together, since the same number can mean something else in another
// domain: 302 is a cancellation only as a network error, and 102 an interruption only as a policy
// error. Anything else becomes Other, the class that makes the shell try the cache and then the
// fallback page.
TEST(Failures, EngineErrorsAreClassifiedByDomainAndCode) {
  EXPECT_EQ(WebShell::classify("WebKitNetworkError", 302), LoadError::Cancelled);
  EXPECT_EQ(WebShell::classify("WebKitPolicyError", 102), LoadError::InterruptedByPolicy);
  EXPECT_EQ(WebShell::classify("WebKitPolicyError", 302), LoadError::Other);
  EXPECT_EQ(WebShell::classify("g-io-error-quark", 39), LoadError::Other);  // connection refused
  EXPECT_EQ(WebShell::classify("WebKitNetworkError", 102), LoadError::Other);
}

TEST(Downloads, NamesAreSplitOnTheLastDotOnly) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"report.pdf", "report", "pdf"}, {"archive.tar.gz", "archive.tar", "gz"},
      {"notes", "notes", ""},          {".bashrc", ".bashrc", ""},
      {"report.", "report.", ""},      {"a b.c d", "a b", "c d"},
  };
  for (auto [name, base, ext] : cases) {
    auto [b, e] = Downloads::splitName(name);
    EXPECT_EQ(b, base) << name;
    EXPECT_EQ(e, ext) << name;
  }
}

TEST(Downloads, FirstFreeNameCountingFromTwo) {
  char tmpl[] = "/tmp/velmora-downloads-XXXXXX";
  const fs::path dir = g_mkdtemp(tmpl);
  auto touch = [&](const char* name) { std::ofstream(dir / name) << "x"; };
  // destination asks this callback whether a path is in use. symlink_status looks at the link
  // itself, so a link to a missing target counts as taken, where a check that follows links would
  // call it free. A path that cannot be examined counts as taken too, because only not_found means
  // free.
  auto taken = [](const std::string& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
  };
  // Gives back only the file name, for short comparisons. Nothing is created by asking, so a
  // repeated call returns the same name until touch fills it.
  auto dest = [&](const char* suggested) {
    return fs::path(Downloads::destination(dir.string(), suggested, taken)).filename().string();
  };
  EXPECT_EQ(dest("report.pdf"), "report.pdf");
  touch("report.pdf");
  EXPECT_EQ(dest("report.pdf"), "report 2.pdf");
  touch("report 3.pdf");
  EXPECT_EQ(dest("report.pdf"), "report 2.pdf");  // the first gap, not the highest number
  // Fills the gap, so 2 and 3 are now both in use and the count runs on to 4.
  touch("report 2.pdf");
  EXPECT_EQ(dest("report.pdf"), "report 4.pdf");
  touch("notes");
  EXPECT_EQ(dest("notes"), "notes 2");
  EXPECT_EQ(dest(""), "download");
  touch("download");
  EXPECT_EQ(dest(""), "download 2");
  touch("archive.tar.gz");
  EXPECT_EQ(dest("archive.tar.gz"), "archive.tar 2.gz");
  // Only the last path component of the suggestion is kept, so a suggested name cannot choose a
  // subfolder.
  EXPECT_EQ(dest("a/b/c.txt"), "c.txt");
  fs::create_directory(dir / "photos");
  EXPECT_EQ(dest("photos"), "photos 2");  // a folder counts as taken
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  EXPECT_EQ(dest("dangling"), "dangling 2");
  // These suggestions have no usable last component and fall back to "download" like an empty one.
  // That name was taken above, hence "download 2". The parent check makes sure that ".." does not
  // lead out of the folder.
  for (const char* odd : {"..", ".", "/", "a/..", "///"}) {
    SCOPED_TRACE(odd);
    EXPECT_EQ(fs::path(Downloads::destination(dir.string(), odd, taken)).parent_path(), dir);
    EXPECT_EQ(dest(odd), "download 2");
  }
  fs::remove_all(dir);
}

TEST(Failures, CacheRetryAsksForWhereTheStartPageEndedUp) {
  test::Services s;
  s.defaults.strings["origin"] = "http://127.0.0.1:8080";
  test::FakeWebView view;
  WebShell shell(view, s.all());
  test::ShellListener listener;
  shell.setListener(&listener);
  const std::vector<std::string>& remembered = listener.startUrls;

  shell.loadStart(CachePolicy::UseProtocol);
  shell.didFinishNavigation(false, "http://127.0.0.1:8080/app/");  // redirected
  shell.didFinishNavigation(false,
                            "http://127.0.0.1:8080/app/notes/1");  // a later page is not the start page
  EXPECT_EQ(remembered, (std::vector<std::string>{"http://127.0.0.1:8080/app/"}));
  shell.failed(LoadError::Other);
  EXPECT_EQ(view.loads.back(),
            (LoadRequest{"http://127.0.0.1:8080/app/", CachePolicy::ReturnCacheDataDontLoad, 60}));

  // Remembered for another origin: the start URL itself.
  s.defaults.strings["origin"] = "http://127.0.0.1:9090";
  shell.loadStart(CachePolicy::UseProtocol);
  shell.failed(LoadError::Other);
  EXPECT_EQ(view.loads.back().url, "http://127.0.0.1:9090/app");
  // A start load that failed remembers nothing.
  shell.didFinishNavigation(false, "http://127.0.0.1:9090/app");
  EXPECT_EQ(remembered.size(), 1u);
}

TEST(Navigation, OnlyTheOriginsOwnDownloadsGoWithoutAPress) {
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:8080/bytes/report.pdf", true},
      {"http://127.0.0.1:8080/e2e/nav/report.txt?x=1", true},
      {"blob:http://127.0.0.1:8080/0f3c", true},
      {"http://localhost:8080/bytes/report.pdf", false},  // another host of the same machine
      {"http://127.0.0.1:8081/bytes/report.pdf", false},  // another port
      {"https://127.0.0.1:8080/bytes/report.pdf", true},  // an http origin owns both forms of its host
      {"blob:http://localhost:8080/0f3c", false},
      {"blob:null/0f3c", false},                     // made by an opaque document
      {"data:application/octet-stream,abc", false},  // nothing says whose it is
      {"ftp://127.0.0.1:8080/report.pdf", false},
      {"not a url", false},
  };
  for (const auto& [url, own] : cases) {
    SCOPED_TRACE(url);
    test::Services s;
    s.defaults.strings["origin"] = "http://127.0.0.1:8080/e2e/";
    EXPECT_EQ(ownDownload(url, s.defaults), own);
  }
}

// Who leaves and when: a web navigation known to be the main frame's (its
// document reported it) leaves the origin at its action, before anything is
// requested; the same address not known to be the main frame's waits for its
// response, where the engine names the frame.
TEST(Navigation, AReportedMainFrameNavigationLeavesAtItsAction) {
  struct Case {
    const char* origin;
    const char* url;
    Verdict mainFrame;  // reported as the main frame's
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080", "http://localhost:8080/e2e/nav/landing",
       open("http://localhost:8080/e2e/nav/landing")},
      {"http://127.0.0.1:8080", "https://example.org/reset?token=1",
       open("https://example.org/reset?token=1")},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8081/app", open("http://127.0.0.1:8081/app")},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/", open("http://127.0.0.1:8080/")},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/?from=link", open("http://127.0.0.1:8080/?from=link")},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/privacy", open("http://127.0.0.1:8080/privacy")},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/privacy?q#top",
       open("http://127.0.0.1:8080/privacy?q#top")},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/app/notes", allow()},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/privacy/", allow()},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/app?next=/privacy", allow()},
      {"https://127.0.0.2", "https://127.0.0.2/app", allow()},
      {"https://127.0.0.2", "http://127.0.0.2/app", open("http://127.0.0.2/app")},
      // Not web pages: the main-frame report changes nothing of their rules.
      {"http://127.0.0.1:8080", "blob:http://localhost:8080/1", allow()},
      {"http://127.0.0.1:8080", "data:text/html,x", allow()},
      {"http://127.0.0.1:8080", "about:blank", cancel()},
      {"http://127.0.0.1:8080", "ssh://host", cancel()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.origin) + " / " + c.url);
    test::Services s;
    s.defaults.strings["origin"] = c.origin;
    EXPECT_EQ(decideAction({false, c.url, true, false, true}, s.defaults), c.mainFrame);
    // Without a gesture the verdict is the same: whether the address goes out is the press's.
    EXPECT_EQ(decideAction({false, c.url, false, false, true}, s.defaults), c.mainFrame);
    // Unreported, it may be any frame's: on to the response (or the non-web rules).
    const bool web = std::string_view(c.url).starts_with("http");
    if (web) {
      EXPECT_EQ(decideAction({false, c.url, true, false, false}, s.defaults), allow());
    }
    // A download stays a download.
    EXPECT_EQ(decideAction({true, c.url, true, false, true}, s.defaults), download());
  }
  // A mail address stays a click's only, reported or not.
  EXPECT_EQ(decideAction({false, "mailto:a@b.c", false, false, true}, atOrigin()), cancel());
  EXPECT_EQ(decideAction({false, "mailto:a@b.c", true, false, true}, atOrigin()), open("mailto:a@b.c"));
}

// A page's own main-frame load that fails before any response: out of the
// origin it goes to the browser and the page stays; the origin's own pages
// keep the failure rules.
TEST(Navigation, AFailedLoadOutOfTheOriginIsHandedOut) {
  struct Case {
    const char* origin;
    const char* url;
    std::optional<std::string> handed;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080", "http://localhost:8080/e2e/nav/landing",
       "http://localhost:8080/e2e/nav/landing"},
      {"http://127.0.0.1:8080", "https://127.0.0.3:9/x", "https://127.0.0.3:9/x"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8081/", "http://127.0.0.1:8081/"},
      {"https://127.0.0.2", "http://127.0.0.2/app", "http://127.0.0.2/app"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/app", none},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/", none},
      {"https://127.0.0.2", "https://127.0.0.2/app", none},
      {"http://127.0.0.1:8080", "", none},
      {"http://127.0.0.1:8080", "about:blank", none},
      {"http://127.0.0.1:8080", "data:text/html,x", none},
      {"http://127.0.0.1:8080", "ssh://host", none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.origin) + " / " + c.url);
    test::Services s;
    s.defaults.strings["origin"] = c.origin;
    EXPECT_EQ(leavingFailed(c.url, s.defaults), c.handed);
  }
}

// A report names the main frame's next navigation action only: the action
// right after it, for its address. Each step is "report URL" or
// "action URL" / "redirect URL", with whether that action is the main frame's.
TEST(MainFrameReports, OnlyTheActionRightAfterAReportIsTheMainFrames) {
  struct Step {
    const char* kind;
    const char* url;
    bool mainFrame = false;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const char* f = "https://example.org/x";
  const Case cases[] = {
      {"no report", {{"action", f}}},
      {"reported, then its action", {{"report", f}, {"action", f, true}}},
      {"a fragment on one side only", {{"report", "https://example.org/x#a"}, {"action", f, true}}},
      {"another address: a subframe's, and the report is gone",
       {{"report", f}, {"action", "https://example.org/y"}, {"action", f}}},
      {"each report counts once", {{"report", f}, {"action", f, true}, {"action", f}}},
      {"a redirect neither is it nor ends it", {{"report", f}, {"redirect", f}, {"action", f, true}}},
      {"a later report replaces an earlier one",
       {{"report", "https://example.org/y"}, {"report", f}, {"action", "https://example.org/y"}}},
      {"a query tells addresses apart", {{"report", f}, {"action", "https://example.org/x?1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MainFrameReports reports;
    for (const Step& s : c.steps) {
      const std::string kind = s.kind;
      if (kind == "report") {
        reports.reported(s.url);
        continue;
      }
      SCOPED_TRACE(kind + " " + s.url);
      EXPECT_EQ(reports.isMainFrame(s.url, kind == "redirect"), s.mainFrame);
    }
  }
}
