/*
 * Checks the shell's dialogs and file filters as plain values, with no window involved. dialogFor
 * turns a kind and the page's text into a dialog, and buttonFor maps a response string back to an
 * index in that dialog's buttons, so the two have to agree. siteOf works out from the settings and
 * the shown page which site is asking, in the form dialogFor takes as its third argument.
 * fileFilters stands apart from these and works from the accept list alone.
 */
#include <gtest/gtest.h>

#include "Fakes.hpp"
#include "shell/Panels.hpp"

using namespace velmora;
using Panels::FileFilter;
using Panels::Kind;

TEST(Panels, ResponsesNameTheirButtonsAndNothingElse) {
  struct Case {
    Kind kind;
    // The button index expected for a response, or nullopt where the response presses no button.
    // Matching is exact: "ok" is button 1 of a Confirm, while "OK" is none.
    std::vector<std::pair<const char*, std::optional<size_t>>> responses;
  };
  const Case cases[] = {
      {Kind::Alert, {{"ok", 0}, {"cancel", std::nullopt}, {"close", std::nullopt}, {"", std::nullopt}}},
      {Kind::Confirm, {{"cancel", 0}, {"ok", 1}, {"OK", std::nullopt}, {"leave", std::nullopt}}},
      {Kind::BeforeUnload, {{"stay", 0}, {"leave", 1}, {"ok", std::nullopt}}},
  };
  for (const Case& c : cases) {
    const auto d = Panels::dialogFor(c.kind, "text");
    ASSERT_TRUE(d);
    for (const auto& [response, button] : c.responses) {
      SCOPED_TRACE(std::string(response) + " of kind " + std::to_string(int(c.kind)));
      EXPECT_EQ(Panels::buttonFor(*d, response), button);
    }
  }
}

// A page's dialog says which site asks: the origin's host (its port too when not the scheme's own) while
// the window shows one of the origin's pages, nothing for any other.
TEST(Panels, DialogsNameTheSiteOfThePage) {
  const struct {
    const char* origin;  // the setting
    std::optional<std::string_view> page;
    const char* site;
  } sites[] = {
      {"https://notes.example.com", "https://notes.example.com/app", "notes.example.com"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/app/notes#3", "127.0.0.1:8080"},
      {"http://[::1]:8080", "http://[::1]:8080/app", "[::1]:8080"},
      {"https://notes.example.com", "https://other.example.com/app", ""},
      // Plain http is not an https origin's; about:blank is the shell's own page.
      {"https://notes.example.com", "http://notes.example.com/app", ""},
      {"https://notes.example.com", "about:blank", ""},
      {"https://notes.example.com", std::nullopt, ""},
  };
  for (const auto& c : sites) {
    SCOPED_TRACE(std::string(c.origin) + " " + std::string(c.page.value_or("(none)")));
    test::FakeDefaults settings;
    settings.strings["origin"] = c.origin;
    EXPECT_EQ(Panels::siteOf(c.page, settings), c.site);
  }
  const struct {
    Kind kind;
    const char* site;
    const char* heading;
  } headings[] = {
      {Kind::Alert, "notes.example.com", "notes.example.com says"},
      {Kind::Confirm, "notes.example.com", "notes.example.com says"},
      {Kind::BeforeUnload, "notes.example.com", "Leave this page of notes.example.com?"},
      {Kind::Alert, "", ""},
      {Kind::Confirm, "", ""},
      {Kind::BeforeUnload, "", "Leave this page?"},
  };
  for (const auto& c : headings) {
    const auto d = Panels::dialogFor(c.kind, "The page's text", c.site);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->heading, c.heading);
    EXPECT_EQ(d->body, "The page's text");  // the page's words stay its own, below the site
    // *c.heading is the first character, so an empty heading makes the page's text the spoken
    // name. A BeforeUnload without a site still has "Leave this page?" as its heading, and that is
    // what is spoken.
    EXPECT_EQ(Panels::spokenName(*d), *c.heading ? c.heading : "The page's text");
  }
  // A prompt gets no dialog at all, even with a text and a site to show.
  EXPECT_EQ(Panels::dialogFor(Kind::Prompt, "name?", "notes.example.com"), std::nullopt);
}

TEST(Panels, ButtonsHaveDistinctResponsesAndPlainLabels) {
  for (Kind kind : {Kind::Alert, Kind::Confirm, Kind::BeforeUnload}) {
    const auto d = Panels::dialogFor(kind, "text");
    ASSERT_TRUE(d);
    for (size_t i = 0; i < d->buttons.size(); ++i) {
      SCOPED_TRACE(d->buttons[i].label);
      // An underscore would be read as a mnemonic and spoken with the label.
      EXPECT_EQ(d->buttons[i].label.find('_'), std::string::npos);
      EXPECT_FALSE(d->buttons[i].response.empty());
      // Looking up a button's own response has to lead back to that button. If two buttons shared
      // a response, buttonFor could give just one index for it, and the other button would fail
      // here.
      EXPECT_EQ(Panels::buttonFor(*d, d->buttons[i].response), i);
    }
  }
}

TEST(Panels, FileFiltersFollowTheAcceptTypes) {
  // The braces hold the label, the MIME types, the extensions without their leading dot, and a
  // last list that is filled for this catch-all alone.
  const FileFilter all{"All files", {}, {}, {"*"}};
  struct Case {
    const char* name;
    std::vector<std::string> accept;
    std::vector<FileFilter> expected;
  };
  const Case cases[] = {
      {"no accept", {}, {}},
      {"only unusable types",
       {"", "  ", "image", "/png", "image/", "*/*x", ".", "./x", ".*", "te xt/plain"},
       {}},
      {"one MIME type", {"application/pdf"}, {{"application/pdf", {"application/pdf"}, {}, {}}, all}},
      {"a wildcard", {"image/*"}, {{"Images", {"image/*"}, {}, {}}, all}},
      {"an extension, any case", {".TXT"}, {{".txt files", {}, {"txt"}, {}}, all}},
      {"a double extension", {".tar.gz"}, {{".tar.gz files", {}, {"tar.gz"}, {}}, all}},
      {"several, with blanks and repeats",
       {" image/* ", "audio/*", "video/*", "text/*", ".md", "Image/*", ".MD"},
       {{"Accepted files", {"image/*", "audio/*", "video/*", "text/*"}, {"md"}, {}},
        {"Images", {"image/*"}, {}, {}},
        {"Audio", {"audio/*"}, {}, {}},
        {"Videos", {"video/*"}, {}, {}},
        {"Text files", {"text/*"}, {}, {}},
        {".md files", {}, {"md"}, {}},
        all}},
      {"the usable ones of a mix",
       {"image/png", "bogus", ".csv"},
       {{"Accepted files", {"image/png"}, {"csv"}, {}},
        {"image/png", {"image/png"}, {}, {}},
        {".csv files", {}, {"csv"}, {}},
        all}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Panels::fileFilters(c.accept), c.expected);
  }
}
