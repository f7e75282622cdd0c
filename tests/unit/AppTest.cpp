/*
 * Checks what surrounds the page at start-up: the saved window frame, the command line, the
 * launch, close and reopen sequence, the lookup of data folders and the choice of rendering
 * variables. Inputs are literal strings, fakes that record calls, and lambdas in place of the file
 * system and the environment. Several tests walk a table in which each row names its input and the
 * expected result. The launch test is one long sequence instead: its counters carry on from step
 * to step, so its lines cannot be reordered.
 */
#include <gtest/gtest.h>

#include <map>

#include "Fakes.hpp"
#include "app/AppDelegate.hpp"
#include "app/CommandLine.hpp"
#include "app/Frame.hpp"
#include "platform/Rendering.hpp"

using namespace velmora;

// Each value falls back on its own: in the "absurd" row the width becomes 1280 while the height of
// 900 is kept.
TEST(Frame, ReadsWhatWasSavedAndFallsBackForAnythingUnusable) {
  struct Case {
    const char* name;
    const char* text;
    Frame frame;
  };
  // 1280x820, not maximized, is the fallback and 620x420 the smallest size accepted, itself
  // included. A change to either limit has to be made here as well.
  const Case cases[] = {
      {"first run", "", {1280, 820, false}},
      {"saved", "[VelmoraMain]\nwidth=1000\nheight=700\nmaximized=true\n", {1000, 700, true}},
      {"below the minimum", "[VelmoraMain]\nwidth=300\nheight=200\n", {1280, 820, false}},
      {"at the minimum", "[VelmoraMain]\nwidth=620\nheight=420\n", {620, 420, false}},
      {"not numbers", "[VelmoraMain]\nwidth=wide\nheight=-5\nmaximized=maybe\n", {1280, 820, false}},
      {"absurd", "[VelmoraMain]\nwidth=99999999\nheight=900\n", {1280, 900, false}},
      {"other name", "[Other]\nwidth=1000\nheight=700\n", {1280, 820, false}},
      {"garbage", "\x01\x02 not a key file", {1280, 820, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Frame::read(c.text), c.frame);
  }
}

TEST(Frame, WriteRoundTripsAndKeepsOtherGroups) {
  // All three values differ from the fallback, so a read that failed and fell back could not pass
  // for a round trip.
  const Frame f{1111, 777, true};
  const std::string text = f.write("[Other]\nkey=1\n");
  EXPECT_EQ(Frame::read(text), f);
  EXPECT_NE(text.find("[Other]"), std::string::npos);
  // Writes over text that already holds a frame. The new values have to replace 1111x777, and
  // maximized has to go back from true to false.
  EXPECT_EQ(Frame::read(Frame{900, 600, false}.write(text)), (Frame{900, 600, false}));
}

TEST(Frame, SavedOnlyFromAVisibleWindowOfAtLeastTheMinimumSize) {
  struct Case {
    bool visible;
    Frame current;
    bool saved;
  };
  // The sizes sit right at the limits: 620x420 is saved, while one pixel less in width (619) or in
  // height (419) is not.
  const Case cases[] = {
      {true, {1000, 700, false}, true},   {true, {620, 420, true}, true},
      {false, {1000, 700, false}, false},  // hidden: not known to be maximized any more
      {true, {619, 700, false}, false},    // not laid out yet
      {true, {1000, 419, false}, false},
  };
  for (const Case& c : cases) {
    // The rows have no name, so the trace is built from their values.
    SCOPED_TRACE(std::to_string(c.current.width) + "x" + std::to_string(c.current.height) +
                 (c.visible ? " visible" : " hidden"));
    const auto text = Frame::toSave(c.visible, c.current, "[Other]\nkey=1\n");
    // Stops the test on a mismatch. Past this line a missing text is the expected result, and the
    // row has no content to check.
    ASSERT_EQ(text.has_value(), c.saved);
    if (!text) continue;
    EXPECT_EQ(Frame::read(*text), c.current);
    EXPECT_NE(text->find("[Other]"), std::string::npos);
  }
}

TEST(CommandLine, TakesTheOverridesAndLeavesTheRest) {
  struct Case {
    std::vector<std::string> args;
    // Missing and empty are different answers: without the option this is nullopt, while
    // "--origin=" gives an empty string.
    std::optional<std::string> origin;
    bool inspectable;
    std::vector<std::string> rest;
    // The defaults let rows without a version flag or an error leave the last two columns out.
    bool version = false;
    const char* error = nullptr;  // how GLib words it
  };
  // Options taken here disappear from `rest`; those meant for GApplication stay. One given with a
  // separate value comes back joined: "--gapplication-app-id X" turns into the single argument
  // "--gapplication-app-id=X".
  const Case cases[] = {
      {{"velmora"}, std::nullopt, false, {"velmora"}},
      {{"velmora", "--origin=http://127.0.0.1:8080/"}, "http://127.0.0.1:8080/", false, {"velmora"}},
      {{"velmora", "--origin", "https://a.example", "--inspectable"}, "https://a.example", true, {"velmora"}},
      {{"velmora", "--origin="}, "", false, {"velmora"}},
      {{"velmora", "--gapplication-service", "--inspectable"},
       std::nullopt,
       true,
       {"velmora", "--gapplication-service"}},
      {{"--inspectable"}, std::nullopt, false, {"--inspectable"}},  // the program name is never taken
      {{"velmora", "--gapplication-app-id", "app.velmora.Velmora.Demo"},
       std::nullopt,
       false,
       {"velmora", "--gapplication-app-id=app.velmora.Velmora.Demo"}},
      {{"velmora", "--version"}, std::nullopt, false, {"velmora"}, true},
      {{"velmora", "--help"}, std::nullopt, false, {"velmora", "--help"}},  // GApplication's to answer
      {{"velmora", "--help-gapplication"}, std::nullopt, false, {"velmora", "--help-gapplication"}},
      {{"velmora", "--bogus"}, std::nullopt, false, {"velmora", "--bogus"}, false, "Unknown option --bogus"},
      {{"velmora", "--origin"},
       std::nullopt,
       false,
       {"velmora", "--origin"},
       false,
       "Missing argument for --origin"},
  };
  for (const Case& c : cases) {
    // The last argument labels the row, so `args` must never be empty.
    SCOPED_TRACE(c.args.back());
    const auto parsed = CommandLine::parse(c.args);
    EXPECT_EQ(parsed.error, c.error ? std::optional<std::string>(c.error) : std::nullopt);
    // For a row that expects an error only the message is compared; its other columns are not
    // looked at.
    if (c.error) continue;
    EXPECT_EQ(parsed.overrides.origin, c.origin);
    EXPECT_EQ(parsed.overrides.inspectable, c.inspectable);
    EXPECT_EQ(parsed.version, c.version);
    EXPECT_EQ(parsed.rest, c.rest);
  }
  EXPECT_EQ(CommandLine::versionLine(), "velmora 1.0");
}

// The first stray argument is the one reported: "a.txt" of "a.txt" and "b.txt". After "--" even
// something shaped like an option is stray, while "--" by itself is not.
TEST(CommandLine, AnArgumentThatIsNoOptionIsStray) {
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> stray;
  } cases[] = {
      {{"velmora", "notes.txt"}, "notes.txt"},
      {{"velmora", "--inspectable", "a.txt", "b.txt"}, "a.txt"},
      {{"velmora", "--origin", "notes.txt"}, std::nullopt},  // the option's value
      {{"velmora", "--", "--origin=x"}, "--origin=x"},
      {{"velmora", "--"}, std::nullopt},
      {{"velmora", "--inspectable"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(CommandLine::parse(c.args).stray, c.stray);
  }
  EXPECT_EQ(CommandLine::strayLine("notes.txt"),
            "velmora: Velmora opens no files (\"notes.txt\"); see 'velmora --help'");
}

TEST(CommandLine, OverridesWinOverStoredSettingsForOneRun) {
  test::FakeDefaults stored;
  stored.strings["origin"] = "https://stored.example";
  // Stored as false so that the true expected further down can only come from the override.
  stored.booleans["inspectable"] = false;
  // Empty overrides must let both stored values through.
  platform::OverriddenDefaults none({}, stored);
  EXPECT_EQ(none.string("origin"), "https://stored.example");
  EXPECT_FALSE(none.boolean("inspectable"));
  platform::OverriddenDefaults both({"http://127.0.0.1:1", true}, stored);
  EXPECT_EQ(both.string("origin"), "http://127.0.0.1:1");
  EXPECT_TRUE(both.boolean("inspectable"));
}

TEST(AppDelegate, LaunchLoadsTheStartPageThenShowsAndReopenBringsTheSameWindowBack) {
  test::Services s;
  s.defaults.strings["origin"] = "http://127.0.0.1:8080";
  test::FakeWebView view;
  test::FakeWindow window;
  // Declared after the services, the view and the window, so it is destroyed before them.
  WebShell shell(view, s.all());

  // The load begins before the window exists; showing it loads nothing more.
  AppDelegate::willFinishLaunching(shell);
  // An assertion, not an expectation, because loads[0] is read next and must exist. The URL
  // expected there is the stored origin with "/app" added.
  ASSERT_EQ(view.loads.size(), 1u);
  EXPECT_EQ(view.loads[0].url, "http://127.0.0.1:8080/app");
  EXPECT_EQ(view.loads[0].policy, CachePolicy::UseProtocol);
  AppDelegate delegate(window, shell);
  // Creating the delegate must not show the window. The count then goes 0, 1, 2, 3: launch, first
  // reopen, reopen after closing.
  EXPECT_EQ(window.presents, 0);
  delegate.didFinishLaunching();
  EXPECT_EQ(view.loads.size(), 1u);
  EXPECT_EQ(window.presents, 1);

  // Visible but minimised or behind others, or closed: brought to the front each time, the page untouched.
  EXPECT_TRUE(delegate.shouldHandleReopen());
  EXPECT_EQ(window.presents, 2);
  // Closing keeps the window and the page: its frame is saved and the page's questions are answered
  // before it goes off the screen, and nothing quits.
  test::DelegateListener listener;
  // Set before the close so that a quit requested by it would be counted.
  delegate.setListener(&listener);
  EXPECT_FALSE(delegate.windowShouldClose());
  // The whole list is compared, so an extra call or another order fails too. Hiding first would
  // break the saving: Frame::toSave gives nothing for a window that is not visible.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"saveFrame", "answerPanels", "hide"}));
  EXPECT_FALSE(window.visible);
  EXPECT_EQ(listener.quits, 0);
  EXPECT_TRUE(delegate.shouldHandleReopen());
  EXPECT_EQ(window.presents, 3);
  EXPECT_EQ(view.loads.size(), 1u);  // never reloaded
  EXPECT_EQ(view.reloads, 0);
}

// Leaving deletes the attribute instead of setting it to another value, so a style rule that tests
// for its presence stops matching. The scripts are compared character by character.
TEST(AppDelegate, FullScreenSignalsThePage) {
  test::Services s;
  test::FakeWebView view;
  test::FakeWindow window;
  WebShell shell(view, s.all());
  AppDelegate delegate(window, shell);
  delegate.windowWillEnterFullScreen();
  delegate.windowDidExitFullScreen();
  EXPECT_EQ(view.evaluated, (std::vector<std::string>{"document.documentElement.dataset.fullscreen = '1'",
                                                      "delete document.documentElement.dataset.fullscreen"}));
}

TEST(Locations, ExtensionFolderPrefersExplicitThenBuildTreeThenInstalled) {
  // Knows a single folder, so any other path that comes back was returned without having been
  // found.
  auto exists = [](const std::string& d) { return d == "/build/webext"; };
  // "/x" is not a folder `exists` knows: an explicit choice is taken as it is, without falling
  // back.
  EXPECT_EQ(platform::extensionDir("/x", "/build", "/usr/lib/velmora", exists), "/x");
  // An empty explicit folder counts as none given, the same as nullopt in the next case.
  EXPECT_EQ(platform::extensionDir(std::string(), "/build", "/usr/lib/velmora", exists), "/build/webext");
  EXPECT_EQ(platform::extensionDir(std::nullopt, "/build", "/usr/lib/velmora", exists), "/build/webext");
  // "/usr/bin/webext" is not found, which leaves the installed folder. That one is the last resort
  // and is returned although `exists` denies it.
  EXPECT_EQ(platform::extensionDir(std::nullopt, "/usr/bin", "/usr/lib/velmora", exists), "/usr/lib/velmora");
}

TEST(Locations, TranslationsFromTheBuildTreeElseInstalled) {
  auto exists = [](const std::string& d) { return d == "/build/locale"; };
  EXPECT_EQ(platform::localeDir("/build", "/usr/share/locale", exists), "/build/locale");
  // As with the extension folder, the installed path is returned without `exists` confirming it.
  EXPECT_EQ(platform::localeDir("/opt/velmora/bin", "/opt/velmora/share/locale", exists),
            "/opt/velmora/share/locale");
}

TEST(Locations, IconsOnlyFromABuildTree) {
  auto exists = [](const std::string& d) { return d == "/build/icons"; };
  EXPECT_EQ(platform::buildTreeIcons("/build", exists), "/build/icons");
  // There is no installed path to fall back to here, so the answer is nullopt.
  EXPECT_EQ(platform::buildTreeIcons("/usr/bin", exists), std::nullopt);
}

TEST(Rendering, SoftwarePathsOnlyWithoutAGpuAndWhatTheUserSetWins) {
  using platform::Rendering;
  using Env = std::vector<std::pair<std::string, std::string>>;
  // The full set for a machine without a GPU. Rows where the user has set one of these expect the
  // list without that variable.
  const Env software = {
      {"GSK_RENDERER", "cairo"}, {"GDK_DEBUG", "gl-disable"}, {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}};
  struct Case {
    const char* name;
    bool renderNode;
    std::map<std::string, std::string> user;
    Rendering expected;
  };
  // An empty value counts as unset, so "cairo" is still chosen over GSK_RENDERER="". Any other
  // value wins whole: GDK_DEBUG=events is not extended with gl-disable, and "0" for compositing is
  // a setting like any other. With a GPU nothing is added, whatever the user has set.
  const Case cases[] = {
      {"gpu", true, {}, {}},
      {"gpu, user's renderer", true, {{"GSK_RENDERER", "cairo"}}, {}},
      {"no gpu", false, {}, {software, false}},
      {"no gpu, empty values", false, {{"GSK_RENDERER", ""}, {"GDK_DEBUG", ""}}, {software, false}},
      {"no gpu, user's renderer",
       false,
       {{"GSK_RENDERER", "ngl"}},
       {Env{{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}}, false}},
      {"no gpu, user debugging",
       false,
       {{"GDK_DEBUG", "events"}},
       {Env{{"GSK_RENDERER", "cairo"}, {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}}, false}},
      {"no gpu, user's compositing",
       false,
       {{"WEBKIT_DISABLE_COMPOSITING_MODE", "0"}},
       {Env{{"GSK_RENDERER", "cairo"}, {"GDK_DEBUG", "gl-disable"}}, false}},
  };
  for (const Case& c : cases) {
    // Plays the part of the environment: nullopt for a variable that is missing, an empty string
    // for one set to nothing. The string is wrapped in an optional because the two branches would
    // otherwise have no common type.
    auto env = [&](const char* name) -> std::optional<std::string> {
      auto found = c.user.find(name);
      return found == c.user.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    EXPECT_EQ(platform::chooseRendering(c.renderNode, env), c.expected) << c.name;
  }
}
