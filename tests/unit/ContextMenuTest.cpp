/*
 * Checks the context menu's filtering and the choice of spelling languages with tables of cases,
 * so no window or web page is needed. The menu is covered in three steps: whether a single item is
 * kept, which shell command takes an item's place, and what remains of a whole menu. The spelling
 * test feeds in lists of locale names and expects language codes back in order.
 */
#include <gtest/gtest.h>

#include "shell/ContextMenu.hpp"
#include "shell/Spelling.hpp"

using namespace velmora;

// Each item is asked about twice, because the answer may depend on the view being inspectable; of
// these rows only InspectElement differs between the two.
TEST(ContextMenu, NoSecondWindowsDownloadsStayInspectorWhenInspectable) {
  using ContextMenu::Item;
  struct Case {
    Item item;
    bool plain, inspectable;  // kept in a plain view, in an inspectable one
  };
  const Case cases[] = {
      {Item::OpenLinkInNewWindow, false, false},
      {Item::OpenImageInNewWindow, false, false},
      {Item::OpenFrameInNewWindow, false, false},
      {Item::OpenVideoInNewWindow, false, false},
      {Item::OpenAudioInNewWindow, false, false},
      {Item::DownloadLink, true, true},
      {Item::DownloadImage, true, true},
      {Item::DownloadVideo, true, true},
      {Item::DownloadAudio, true, true},
      {Item::InspectElement, false, true},
      {Item::SpellingGuess, true, true},
      {Item::Reload, true, true},
      {Item::Separator, true, true},
      {Item::Other, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.item));
    EXPECT_EQ(ContextMenu::keeps(c.item, false), c.plain);
    EXPECT_EQ(ContextMenu::keeps(c.item, true), c.inspectable);
  }
}

TEST(ContextMenu, ReloadIsTheApplicationsCommand) {
  using ContextMenu::Item;
  struct Case {
    Item item;
    const char* command;  // the shell's command in its place, or none
  };
  const Case cases[] = {
      {Item::Reload, "reload"},
      {Item::DownloadLink, nullptr},
      {Item::InspectElement, nullptr},
      {Item::SpellingGuess, nullptr},
      {Item::Separator, nullptr},
      {Item::Other, nullptr},
      {Item::OpenLinkInNewWindow, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.item));
    const char* got = ContextMenu::shellCommand(c.item);
    // Both sides become strings because comparing two const char* would compare addresses. Null
    // turns into an empty string, so a row with nullptr passes when no command is returned.
    EXPECT_EQ(got ? std::string(got) : "", c.command ? std::string(c.command) : "");
  }
}

TEST(ContextMenu, SeparatorsOnlyBetweenKeptItems) {
  using enum ContextMenu::Item;
  using Items = std::vector<ContextMenu::Item>;
  using Kept = std::vector<bool>;
  struct Case {
    const char* name;
    Items menu;
    bool inspectable;
    // One flag for each entry of menu, at the same index.
    Kept expected;
  };
  // A separator stays only if a kept item stands before it and another follows. In "group removed
  // whole" the two open items go, which leaves two separators side by side; the first stays and
  // the second is dropped.
  const Case cases[] = {
      {"empty", {}, false, {}},
      {"link menu",
       {OpenLinkInNewWindow, DownloadLink, Other, Separator, Other},
       false,
       {false, true, true, true, true}},
      {"group removed whole",
       {Other, Separator, OpenImageInNewWindow, OpenFrameInNewWindow, Separator, DownloadImage},
       false,
       {true, true, false, false, false, true}},
      {"leading and trailing", {Separator, Other, Separator}, false, {false, true, false}},
      {"doubled", {Other, Separator, Separator, Other}, false, {true, true, false, true}},
      {"inspector last, plain", {Other, Separator, InspectElement}, false, {true, false, false}},
      {"inspector last, inspectable", {Other, Separator, InspectElement}, true, {true, true, true}},
      {"nothing left", {OpenVideoInNewWindow, Separator, OpenAudioInNewWindow}, false, {false, false, false}},
      {"spelling first", {SpellingGuess, SpellingGuess, Separator, Other}, false, {true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ContextMenu::kept(c.menu, c.inspectable), c.expected);
  }
}

TEST(Spelling, LanguagesFromTheLocaleNames) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    V localeNames, expected;
  };
  // A region wins over the bare name that comes after it: en_US, then en, gives just en_US. A bare
  // name that comes first stays, so fr, en_US, en gives fr, en_US. Encodings and modifiers are cut
  // off, and en_US is the answer when no name is usable.
  const Case cases[] = {
      {"regional locale", {"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, {"en_US"}},
      {"modifier", {"de_DE.UTF-8@euro", "de_DE@euro", "de_DE", "de@euro", "de", "C"}, {"de_DE"}},
      {"LANGUAGE list", {"pt_BR", "pt", "en_GB", "en", "C"}, {"pt_BR", "en_GB"}},
      {"bare language first", {"fr", "en_US", "en", "C"}, {"fr", "en_US"}},
      {"bare language after another's region", {"en_US", "de", "C"}, {"en_US", "de"}},
      {"three-letter language", {"fil_PH.UTF-8", "fil_PH", "fil", "C"}, {"fil_PH"}},
      {"repeats", {"sv_FI", "sv_FI.UTF-8", "sv_FI", "C"}, {"sv_FI"}},
      {"C locale", {"C.UTF-8", "C"}, {"en_US"}},
      {"POSIX", {"POSIX"}, {"en_US"}},
      {"nothing", {}, {"en_US"}},
      {"malformed", {"EN_us", "e", "english", "en_USA", "_US", "../x", "nb_NO"}, {"nb_NO"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Spelling::languages(c.localeNames), c.expected);
  }
}
