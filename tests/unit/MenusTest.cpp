#include <glib.h>
#include <gtest/gtest.h>

#include <map>

#include "Fakes.hpp"
#include "app/AppDelegate.hpp"
#include "app/Menus.hpp"

using namespace velmora;
using Menus::Target;

TEST(Menus, TableHoldsEveryMenuAndItemInOrder) {
  const auto menus = Menus::table(platform::macValues);
  std::vector<std::string> titles;
  std::vector<size_t> counts;
  for (auto& m : menus) {
    titles.push_back(m.title);
    counts.push_back(m.items.size());
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Velmora", "File", "Edit", "View", "Window", "Help"}));
  EXPECT_EQ(counts, (std::vector<size_t>{9, 3, 8, 7, 4, 1}));

  struct Row {
    const char* title;
    const char* action;
    const char* key;
    unsigned modifiers;
    Target target;
  };
  const Target D = Target::Delegate, N = Target::None;
  const Row rows[] = {
      {"About Velmora", "orderFrontStandardAboutPanel:", "", 0x100000, N},
      {"", "", "", 0, N},
      {"Lock", "lock:", "l", 0x140000, D},
      {"", "", "", 0, N},
      {"Hide Velmora", "hide:", "h", 0x100000, N},
      {"Hide Others", "hideOtherApplications:", "h", 0x180000, N},
      {"Show All", "unhideAllApplications:", "", 0x100000, N},
      {"", "", "", 0, N},
      {"Quit Velmora", "terminate:", "q", 0x100000, N},
      {"Open Finder Copies Folder", "openFolder:", "", 0x100000, D},
      {"", "", "", 0, N},
      {"Close Window", "performClose:", "W", 0x120000, N},
      {"Undo", "undo:", "z", 0x100000, N},
      {"Redo", "redo:", "Z", 0x120000, N},
      {"", "", "", 0, N},
      {"Cut", "cut:", "x", 0x100000, N},
      {"Copy", "copy:", "c", 0x100000, N},
      {"Paste", "paste:", "v", 0x100000, N},
      {"Paste and Match Style", "pasteAsPlainText:", "V", 0x1A0000, N},
      {"Select All", "selectAll:", "a", 0x100000, N},
      {"Reload", "reload:", "r", 0x120000, D},
      {"", "", "", 0, N},
      {"Actual Size", "zoomReset:", "0", 0x100000, D},
      {"Zoom In", "zoomIn:", "+", 0x100000, D},
      {"Zoom Out", "zoomOut:", "-", 0x100000, D},
      {"", "", "", 0, N},
      {"Enter Full Screen", "toggleFullScreen:", "f", 0x140000, N},
      {"Minimize", "performMiniaturize:", "m", 0x100000, N},
      {"Zoom", "performZoom:", "", 0x100000, N},
      {"", "", "", 0, N},
      {"Velmora", "showWindow:", "0", 0x180000, D},
      {"velmora.app", "openWebsite:", "", 0x100000, D},
  };
  size_t i = 0;
  for (auto& m : menus)
    for (auto& item : m.items) {
      ASSERT_LT(i, std::size(rows));
      const Row& r = rows[i++];
      SCOPED_TRACE(m.title + " / " + r.title);
      EXPECT_EQ(item.title, r.title);
      EXPECT_EQ(item.action, r.action);
      EXPECT_EQ(item.separator(), std::string(r.action).empty());
      if (item.separator()) continue;
      EXPECT_EQ(item.key, r.key);
      EXPECT_EQ(item.modifiers, r.modifiers);
      EXPECT_EQ(item.target, r.target);
    }
  EXPECT_EQ(i, std::size(rows));
  EXPECT_EQ(Menus::helpTitle(), "velmora.app");
}

TEST(Menus, LinuxMenuMapsKeysAndLeavesOutWhatHasNoCounterpart) {
  const auto menus = Menus::linuxTable(Menus::table(platform::linuxValues));
  std::map<std::string, Menus::LinuxItem> byAction;
  std::vector<std::string> velmora;
  for (auto& m : menus)
    for (auto& i : m.items) {
      if (m.title == "Velmora") velmora.push_back(i.separator ? "-" : i.title);
      if (!i.separator) byAction[i.action] = i;
    }
  EXPECT_EQ(velmora, (std::vector<std::string>{"About Velmora", "-", "Lock", "-", "Hide Velmora", "-", "Quit Velmora"}));
  EXPECT_EQ(menus[1].items.front().title, "Open Local Copies Folder");

  const std::pair<const char*, std::vector<std::string>> accels[] = {
      {"lock", {"<Primary>l"}},
      {"quit", {"<Primary>q"}},
      {"hide", {"<Primary>h"}},
      {"close-window", {"<Primary><Shift>w"}},
      {"undo", {"<Primary>z"}},
      {"redo", {"<Primary><Shift>z"}},
      {"paste-as-plain-text", {"<Primary><Alt><Shift>v"}},
      {"reload", {"<Primary><Shift>r"}},
      {"zoom-reset", {"<Primary>0"}},
      {"zoom-in", {"<Primary>plus", "<Primary>equal"}},
      {"zoom-out", {"<Primary>minus"}},
      {"fullscreen", {"F11"}},
      {"minimize", {"<Primary>m"}},
      {"zoom", {}},
      {"show-window", {"<Primary><Alt>0"}},
      {"open-website", {}},
      {"open-folder", {}},
      {"about", {}},
  };
  for (auto& [action, expected] : accels) {
    SCOPED_TRACE(action);
    ASSERT_TRUE(byAction.count(action));
    EXPECT_EQ(byAction[action].accelerators, expected);
  }
  // Web editors use Ctrl with letters: every Ctrl or Alt key goes to the page first; F11 and items
  // without keys do not.
  for (const char* a : {"undo", "redo", "cut", "copy", "paste", "paste-as-plain-text", "select-all", "lock",
                        "reload", "zoom-in", "zoom-out", "zoom-reset", "quit", "minimize", "hide", "close-window",
                        "show-window"})
    EXPECT_TRUE(byAction[a].pageFirst) << a;
  for (const char* a : {"fullscreen", "zoom", "about", "open-website"}) EXPECT_FALSE(byAction[a].pageFirst) << a;
  EXPECT_FALSE(Menus::pageGetsFirst({"<Primary>plus", "F11"}));
  EXPECT_EQ(Menus::editingCommand("paste-as-plain-text"), "PasteAsPlainText");
  EXPECT_EQ(Menus::editingCommand("reload"), std::nullopt);
}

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
  char tmpl[] = "/tmp/velmora-commands-XXXXXX";
  const std::string base = g_mkdtemp(tmpl);
  test::Services s;
  s.defaults.strings["origin"] = "http://127.0.0.1:8080/";
  s.workspace.documents = base + "/Documents";
  test::FakeWebView view;
  test::FakeWindow window;
  WebShell shell(view);
  AppDelegate d(window, shell);

  d.lock();
  EXPECT_EQ(view.evaluated.back(), "window.dispatchEvent(new Event('velmora:lock'))");
  d.zoomIn();
  d.zoomIn();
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
  view.current = "http://127.0.0.1:8080/app/notes";
  d.reload();
  EXPECT_EQ(view.reloads, 1);
  std::string cmd = "rm -rf '" + base + "'";
  EXPECT_EQ(system(cmd.c_str()), 0);
}

TEST(Commands, QuitEndsTheProcessOnlyOnceThePageLetsGo) {
  struct Case {
    const char* steps;  // t: Quit, c: the page let go, s: the user stayed
    std::vector<int> quitsSeen;  // after each step
    int closeTries;
  };
  const Case cases[] = {
      {"tc", {0, 1}, 1},
      {"tsc", {0, 0, 0}, 1},      // stayed: a later close of the page's own does not quit
      {"c", {0}, 0},              // the page closing itself
      {"tstc", {0, 0, 0, 1}, 2},  // asked again
      {"tcc", {0, 1, 1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    test::Services s;
    test::FakeWebView view;
    test::FakeWindow window;
    WebShell shell(view);
    AppDelegate d(window, shell);
    int quits = 0;
    d.quit = [&quits] { ++quits; };
    std::vector<int> seen;
    for (const char* k = c.steps; *k; ++k) {
      if (*k == 't') d.terminate();
      if (*k == 'c') d.pageClosed();
      if (*k == 's') d.pageStayed();
      seen.push_back(quits);
    }
    EXPECT_EQ(seen, c.quitsSeen);
    EXPECT_EQ(view.closeTries, c.closeTries);
  }
}
