#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "Fakes.hpp"
#include "app/AppDelegate.hpp"
#include "app/Menus.hpp"

using namespace velmora;

// The design's menu, item by item (its key with Command as Ctrl, Option as Alt, Control with Command as
// Ctrl), and what each became here: the application action, or nothing where a Linux desktop has no
// counterpart ("Hide Others", "Show All").
TEST(Menus, TableHoldsTheDesignsItemsAndKeys) {
  struct Row {
    const char* menu;
    const char* title;                      // the design's
    const char* action;                     // "" where it was left out, "-" for a separator
    std::vector<std::string> accelerators;  // the design's key first, then the desktop's usual others
    bool added = false;                     // not in the design: this desktop's own
  };
  const Row rows[] = {
      {"Velmora", "About Velmora", "about", {}},
      {"Velmora", "", "-", {}},
      {"Velmora", "Lock", "lock", {"<Primary>l"}},
      {"Velmora", "", "-", {}},
      {"Velmora", "Hide Velmora", "hide", {"<Primary>h"}},
      {"Velmora", "Hide Others", "", {}},
      {"Velmora", "Show All", "", {}},
      {"Velmora", "", "-", {}, true},
      {"Velmora", "Reset Notification Permission", "forget-notifications", {}, true},
      {"Velmora", "", "-", {}},
      {"Velmora", "Quit Velmora", "quit", {"<Primary>q"}},
      {"File", "Open Local Copies Folder", "open-folder", {}},
      {"File", "", "-", {}, true},
      {"File", "Print…", "print", {"<Primary>p"}, true},
      {"File", "", "-", {}},
      {"File", "Close Window", "close-window", {"<Primary><Shift>w"}},
      {"Edit", "Undo", "undo", {"<Primary>z"}},
      {"Edit", "Redo", "redo", {"<Primary><Shift>z"}},
      {"Edit", "", "-", {}},
      {"Edit", "Cut", "cut", {"<Primary>x"}},
      {"Edit", "Copy", "copy", {"<Primary>c"}},
      {"Edit", "Paste", "paste", {"<Primary>v"}},
      {"Edit", "Paste and Match Style", "paste-as-plain-text", {"<Primary><Alt><Shift>v"}},
      {"Edit", "Select All", "select-all", {"<Primary>a"}},
      {"Edit", "", "-", {}, true},
      {"Edit", "Find…", "find", {"<Primary>f"}, true},
      {"Edit", "Find Next", "find-next", {"<Primary>g"}, true},
      {"Edit", "Find Previous", "find-previous", {"<Primary><Shift>g"}, true},
      {"View", "Reload", "reload", {"<Primary><Shift>r", "F5"}},
      {"View", "", "-", {}},
      {"View", "Actual Size", "zoom-reset", {"<Primary>0", "<Primary>KP_0"}},
      {"View", "Zoom In", "zoom-in", {"<Primary>plus", "<Primary>equal", "<Primary>KP_Add"}},
      {"View", "Zoom Out", "zoom-out", {"<Primary>minus", "<Primary>KP_Subtract"}},
      {"View", "", "-", {}},
      {"View", "Enter Full Screen", "fullscreen", {"F11"}},
      {"Window", "Minimize", "minimize", {"<Primary>m"}},
      {"Window", "Zoom", "zoom", {}},
      {"Window", "", "-", {}},
      {"Window", "Velmora", "show-window", {"<Primary><Alt>0"}},
      {"Help", "Keyboard Shortcuts", "shortcuts", {"<Primary>question"}, true},
      {"Help", "", "-", {}, true},
      {"Help", "velmora.app", "open-website", {}},
  };
  // The table flattened the same way, without the items left out.
  std::vector<std::tuple<std::string, std::string, std::string, std::vector<std::string>>> expected, got;
  for (const Row& r : rows)
    if (*r.action) expected.emplace_back(r.menu, r.title, r.action, r.accelerators);
  std::vector<std::string> titles;
  for (const auto& menu : Menus::table(platform::linuxValues)) {
    titles.push_back(menu.title);
    for (size_t i = 0; i < menu.sections.size(); ++i) {
      if (i > 0) got.emplace_back(menu.title, "", "-", std::vector<std::string>{});
      for (const auto& c : menu.sections[i]) got.emplace_back(menu.title, c.title, c.action, c.accelerators);
    }
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Velmora", "File", "Edit", "View", "Window", "Help"}));
  EXPECT_EQ(got, expected);

  // What the table holds of the design, per menu, separators included (and the design's items it leaves
  // out): this desktop's additions aside, the menus are the design's.
  std::map<std::string, size_t> designCounts;
  std::vector<const Row*> unread;
  for (const Row& r : rows) unread.push_back(&r);
  for (const auto& [menu, title, action, keys] : got) {
    const auto row = std::find_if(unread.begin(), unread.end(),
                                  [&, &menu = menu, &title = title, &action = action](const Row* r) {
                                    return r->menu == menu && r->title == title && r->action == action;
                                  });
    ASSERT_NE(row, unread.end()) << menu << " " << title;
    if (!(*row)->added) ++designCounts[menu];
    unread.erase(row);
  }
  for (const Row* r : unread) ++designCounts[r->menu];  // left out by this desktop
  EXPECT_EQ(designCounts,
            (std::map<std::string, size_t>{
                {"Velmora", 9}, {"File", 3}, {"Edit", 8}, {"View", 7}, {"Window", 4}, {"Help", 1}}));
  EXPECT_EQ(Menus::helpTitle(), "velmora.app");
}

TEST(Menus, EveryCommandDoesWhatItsItemSays) {
  struct Case {
    const char* action;
    std::vector<std::string> windowCalls;
    std::vector<std::string> edits;
    const char* evaluated;  // the last script given to the page, or ""
  };
  const Case cases[] = {
      {"about", {"showAbout"}, {}, ""},
      {"lock", {}, {}, "window.dispatchEvent(new Event('velmora:lock'))"},
      {"hide", {"minimize"}, {}, ""},
      {"minimize", {"minimize"}, {}, ""},
      {"close-window", {"close"}, {}, ""},
      {"zoom", {"toggleMaximize"}, {}, ""},
      {"fullscreen", {"toggleFullScreen"}, {}, ""},
      {"menu", {"popUpMenu"}, {}, ""},
      {"shortcuts", {"showShortcuts"}, {}, ""},
      {"print", {"print"}, {}, ""},
      {"find", {"find"}, {}, ""},
      {"find-next", {"findNext"}, {}, ""},
      {"find-previous", {"findPrevious"}, {}, ""},
      {"undo", {}, {"Undo"}, ""},
      {"redo", {}, {"Redo"}, ""},
      {"cut", {}, {"Cut"}, ""},
      {"copy", {}, {"Copy"}, ""},
      {"paste", {}, {"Paste"}, ""},
      {"paste-as-plain-text", {}, {"PasteAsPlainText"}, ""},
      {"select-all", {}, {"SelectAll"}, ""},
  };
  std::map<std::string, Menus::Command> byAction;
  for (auto& c : Menus::commands(platform::linuxValues))
    EXPECT_TRUE(byAction.emplace(c.action, c).second) << c.action;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    test::Services s;
    test::FakeWebView view;
    test::FakeWindow window;
    WebShell shell(view, s.all());
    AppDelegate d(window, shell);
    ASSERT_TRUE(byAction.count(c.action));
    byAction.at(c.action).perform(d);
    EXPECT_EQ(window.calls, c.windowCalls);
    EXPECT_EQ(view.edits, c.edits);
    EXPECT_EQ(view.evaluated.empty() ? "" : view.evaluated.back(), c.evaluated);
  }
  // Quit asks the page first.
  test::Services s;
  test::FakeWebView view;
  test::FakeWindow window;
  WebShell shell(view, s.all());
  AppDelegate d(window, shell);
  byAction.at("quit").perform(d);
  EXPECT_EQ(view.closeTries, 1);
  // The notification answer is the desktop's to forget; without it nothing happens.
  byAction.at("forget-notifications").perform(d);
  test::DelegateListener listener;
  d.setListener(&listener);
  byAction.at("forget-notifications").perform(d);
  EXPECT_EQ(listener.forgotten, 1);
  EXPECT_TRUE(window.calls.empty());
  EXPECT_EQ(byAction.at("menu").accelerators, (std::vector<std::string>{"F10"}));
}

TEST(Menus, OnlyFullScreenHasAStateAndItsItemSaysWhatItDoesNow) {
  std::map<std::string, std::pair<std::string, std::string>> stateful;
  for (const auto& c : Menus::commands(platform::linuxValues))
    if (!c.onTitle.empty()) stateful[c.action] = {c.titleFor(false), c.titleFor(true)};
  EXPECT_EQ(stateful, (decltype(stateful){{"fullscreen", {"Enter Full Screen", "Exit Full Screen"}}}));
  for (const auto& c : Menus::commands(platform::linuxValues))
    if (c.onTitle.empty()) {
      EXPECT_EQ(c.titleFor(true), c.title) << c.action;
    }
}

TEST(Menus, ThePageGetsEveryCtrlAndAltKeyFirst) {
  std::set<std::string> shells;
  size_t pageKeys = 0;
  for (const auto& c : Menus::commands(platform::linuxValues)) {
    for (const auto& k : c.shellKeys()) shells.insert(c.action + " " + k);
    for (const auto& k : c.pageKeys()) {
      EXPECT_TRUE(k.find("<Primary>") != std::string::npos || k.find("<Alt>") != std::string::npos) << k;
      ++pageKeys;
    }
    EXPECT_EQ(c.pageKeys().size() + c.shellKeys().size(), c.accelerators.size()) << c.action;
  }
  EXPECT_EQ(shells, (std::set<std::string>{"fullscreen F11", "menu F10", "reload F5"}));
  EXPECT_EQ(pageKeys, 26u);
  // Only the engine's editing commands are left to a text entry of the shell's own.
  std::set<std::string> edits;
  for (const auto& c : Menus::commands(platform::linuxValues))
    if (c.edits) edits.insert(c.action);
  EXPECT_EQ(edits, (std::set<std::string>{"undo", "redo", "cut", "copy", "paste", "paste-as-plain-text",
                                          "select-all"}));
  EXPECT_TRUE(Menus::pageGetsFirst("<Alt>0"));
  EXPECT_FALSE(Menus::pageGetsFirst("F11"));
}

TEST(Menus, TheShortcutsWindowLeavesOutKeypadFormsThatReadTheSame) {
  const struct {
    std::vector<std::string> accelerators, shown;
  } cases[] = {
      {{"<Primary>0", "<Primary>KP_0"}, {"<Primary>0"}},
      {{"<Primary>plus", "<Primary>equal", "<Primary>KP_Add"}, {"<Primary>plus", "<Primary>equal"}},
      {{"<Primary>minus", "<Primary>KP_Subtract"}, {"<Primary>minus"}},
      {{"<Primary>q"}, {"<Primary>q"}},
      {{"F10"}, {"F10"}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Menus::shownKeys(c.accelerators), c.shown);
}

// The shortcuts window is GtkBuilder text: read back with GLib's own parser, it lists every key of
// every command under its menu, one row a command, keypad forms left out.
TEST(Menus, ShortcutsWindowListsEveryCommandWithKeys) {
  struct Read {
    std::vector<std::string> path;  // the open elements' classes or names
    std::string property, group, title;
    std::set<std::string> seen;  // "group / title / accelerators"
    std::string shortcutTitle;
  } read;
  GMarkupParser parser{};
  parser.start_element = [](GMarkupParseContext*, const char* element, const char** names,
                            const char** values, gpointer data, GError**) {
    auto& r = *static_cast<Read*>(data);
    std::string label = element;
    for (size_t i = 0; names[i]; ++i)
      if (std::string(names[i]) == "class" || std::string(names[i]) == "name") label = values[i];
    r.path.push_back(label);
  };
  parser.end_element = [](GMarkupParseContext*, const char*, gpointer data, GError**) {
    static_cast<Read*>(data)->path.pop_back();
  };
  parser.text = [](GMarkupParseContext*, const char* text, gsize length, gpointer data, GError**) {
    auto& r = *static_cast<Read*>(data);
    if (r.path.size() < 2) return;
    const std::string value(text, length), property = r.path.back(), owner = r.path[r.path.size() - 2];
    if (owner == "GtkShortcutsGroup" && property == "title") r.group = value;
    if (owner == "GtkShortcutsShortcut" && property == "title") r.shortcutTitle = value;
    if (owner == "GtkShortcutsShortcut" && property == "accelerator")
      r.seen.insert(r.group + " / " + r.shortcutTitle + " / " + value);
  };
  const std::string ui = Menus::shortcutsWindow(platform::linuxValues);
  GMarkupParseContext* context = g_markup_parse_context_new(&parser, GMarkupParseFlags(0), &read, nullptr);
  GError* error = nullptr;
  const bool parsed = g_markup_parse_context_parse(context, ui.data(), gssize(ui.size()), &error) &&
                      g_markup_parse_context_end_parse(context, &error);
  g_markup_parse_context_free(context);
  ASSERT_TRUE(parsed) << (error ? error->message : "");

  std::set<std::string> expected;
  for (const auto& menu : Menus::table(platform::linuxValues))
    for (const auto& section : menu.sections)
      for (const auto& c : section) {
        std::string keys;
        for (const auto& k : c.accelerators)
          if (k.find("KP_") == std::string::npos) keys += (keys.empty() ? "" : " ") + k;
        if (!keys.empty()) expected.insert(menu.title + " / " + c.title + " / " + keys);
      }
  expected.insert("Velmora / Menu / F10");
  EXPECT_EQ(read.seen, expected);
  EXPECT_EQ(read.seen.count("View / Actual Size / <Primary>0"), 1u);
  EXPECT_EQ(read.seen.count("View / Zoom In / <Primary>plus <Primary>equal"), 1u);
  EXPECT_NE(ui.find("<object class=\"GtkShortcutsWindow\" id=\"shortcuts\">"), std::string::npos);
}

// Steps are 0.1 wide and results are held between 0.6 and 2.5. Four steps down from 1.0 end a hair
// above 0.6, so a fifth is still accepted and is cut to exactly 0.6. Fifteen steps up drift
// slightly past 2.5, and the exact comparison holds only because the upper limit cuts them back.
TEST(Commands, ZoomIsPlainArithmeticWithinItsRange) {
  double z = 1.0;
  for (int i = 0; i < 4; ++i) z = Zoom::out(z);
  EXPECT_GT(z, 0.6);  // the usual floating-point error
  z = Zoom::out(z);
  EXPECT_EQ(z, 0.6);
  EXPECT_EQ(Zoom::out(z), 0.6);
  z = 1.0;
  for (int i = 0; i < 15; ++i) z = Zoom::in(z);
  EXPECT_EQ(z, 2.5);
  EXPECT_EQ(Zoom::in(1.05), 1.05 + 0.1);  // not snapped to a grid
}

TEST(Commands, ActOnTheViewTheWindowAndTheDesktop) {
  // A writable array, because g_mkdtemp replaces the X characters in place. A real directory is
  // needed since openFolder creates the folder it opens.
  char tmpl[] = "/tmp/velmora-commands-XXXXXX";
  const std::string base = g_mkdtemp(tmpl);
  test::Services s;
  s.defaults.strings["origin"] = "http://127.0.0.1:8080/";
  s.workspace.documents = base + "/Documents";
  test::FakeWebView view;
  test::FakeWindow window;
  WebShell shell(view, s.all());
  AppDelegate d(window, shell);

  d.lock();
  EXPECT_EQ(view.evaluated.back(), "window.dispatchEvent(new Event('velmora:lock'))");
  d.zoomIn();
  d.zoomIn();
  // Two additions of 0.1 do not give exactly 1.2 in binary, hence the tolerant comparison; a reset
  // sets 1.0 itself and can be compared exactly.
  EXPECT_DOUBLE_EQ(view.zoomLevel, 1.2);
  d.zoomReset();
  EXPECT_EQ(view.zoomLevel, 1.0);
  d.showWindow();
  EXPECT_EQ(window.presents, 1);
  d.openWebsite();
  EXPECT_EQ(s.workspace.opened.back(), "http://127.0.0.1:8080/");  // the origin, not the start page
  d.openFolder();
  EXPECT_EQ(s.workspace.opened.back(), "file://" + base + "/Documents/Velmora");
  EXPECT_TRUE(g_file_test((base + "/Documents/Velmora").c_str(), G_FILE_TEST_IS_DIR));
  d.windowDidExitFullScreen();
  EXPECT_EQ(window.placements, 1);
  // Reload refreshes in place only while the view shows a page of the origin, so the current
  // address has to be set first. From elsewhere it loads the start page instead, as the step table
  // in the navigation tests shows.
  view.current = "http://127.0.0.1:8080/app/notes";
  d.reload();
  EXPECT_EQ(view.reloads, 1);
  std::string cmd = "rm -rf '" + base + "'";
  EXPECT_EQ(system(cmd.c_str()), 0);
}

TEST(Commands, QuitEndsTheProcessOnlyOnceThePageLetsGo) {
  struct Case {
    // t: Quit, c: the page let go, s: the user stayed, a: the page asks (its question is up),
    // w: the page's time to answer runs out
    const char* steps;
    std::vector<int> quitsSeen;  // after each step
    int closeTries;
  };
  const Case cases[] = {
      {"tc", {0, 1}, 1},
      {"tsc", {0, 0, 0}, 1},      // stayed: a later close of the page's own does not quit
      {"c", {0}, 0},              // the page closing itself
      {"tstc", {0, 0, 0, 1}, 2},  // asked again
      {"tcc", {0, 1, 1}, 1},
      // A page that does not answer in time (hung, or held by a busy frame) is let go of.
      {"tw", {0, 1}, 1},
      {"ttw", {0, 0, 1}, 2},
      {"tcw", {0, 1, 1}, 1},
      {"tsw", {0, 0, 0}, 1},
      // A page that asks has answered: the user's choice decides, however long it takes.
      {"taw", {0, 0, 0}, 1},
      {"tawc", {0, 0, 0, 1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    test::Services s;
    test::FakeWebView view;
    test::FakeWindow window;
    WebShell shell(view, s.all());
    AppDelegate d(window, shell);
    test::DelegateListener listener;
    d.setListener(&listener);
    const int& quits = listener.quits;
    std::vector<int> seen;
    for (const char* k = c.steps; *k; ++k) {
      if (*k == 't') d.terminate();
      if (*k == 'c') d.pageClosed();
      if (*k == 's') d.pageStayed();
      if (*k == 'a') d.pageAsked();
      if (*k == 'w') {
        for (int seconds : s.timers.waiting()) EXPECT_EQ(seconds, AppDelegate::pageAnswerSeconds);
        while (s.timers.fireNext()) {
        }
      }
      seen.push_back(quits);
    }
    EXPECT_EQ(seen, c.quitsSeen);
    EXPECT_EQ(view.closeTries, c.closeTries);
    EXPECT_TRUE(s.timers.waiting().empty()) << "a wait left behind";
  }
}
