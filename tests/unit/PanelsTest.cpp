/*
 * Checks two things Panels works out as plain data: the buttons of a dialog and the filters of a
 * file chooser. The dialog tests build a dialog with dialogFor() and ask buttonFor() to turn a
 * response name back into a button index. The filter test compares whole lists, order included.
 */
#include <gtest/gtest.h>

#include "shell/Panels.hpp"

using namespace velmora;
using Panels::FileFilter;
using Panels::Kind;

TEST(Panels, ResponsesNameTheirButtonsAndNothingElse) {
  struct Case {
    Kind kind;
    // The index is the button's place in the dialog. nullopt marks a name that dialog has no
    // button for, such as "leave" in a Confirm.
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

TEST(Panels, ButtonsHaveDistinctResponsesAndPlainLabels) {
  for (Kind kind : {Kind::Alert, Kind::Confirm, Kind::BeforeUnload}) {
    const auto d = Panels::dialogFor(kind, "text");
    ASSERT_TRUE(d);
    for (size_t i = 0; i < d->buttons.size(); ++i) {
      SCOPED_TRACE(d->buttons[i].label);
      // An underscore would be read as a mnemonic and spoken with the label.
      EXPECT_EQ(d->buttons[i].label.find('_'), std::string::npos);
      EXPECT_FALSE(d->buttons[i].response.empty());
      // Two buttons sharing a response would fail here, since the lookup cannot yield both places.
      EXPECT_EQ(Panels::buttonFor(*d, d->buttons[i].response), i);
    }
  }
}

TEST(Panels, FileFiltersFollowTheAcceptTypes) {
  // The fields are label, MIME types, extensions without their leading dot, and patterns.
  const FileFilter all{"All files", {}, {}, {"*"}};
  struct Case {
    const char* name;
    std::vector<std::string> accept;
    std::vector<FileFilter> expected;
  };
  const Case cases[] = {
      {"no accept", {}, {}},
      {"only unusable types", {"", "  ", "image", "/png", "image/", "*/*x", ".", "./x", ".*", "te xt/plain"}, {}},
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
      {"the usable ones of a mix", {"image/png", "bogus", ".csv"},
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
