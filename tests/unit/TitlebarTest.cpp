#include <gtest/gtest.h>
#include <cctype>

#include "Fakes.hpp"
#include "shell/WebShell.hpp"

using namespace velmora;
using Titlebar::Outcome;

TEST(Titlebar, HitTestFollowsFlagWindowBandAndButtonsInThatOrder) {
  struct Case {
    const char* name;
    bool flag;
    bool sameWindow;
    double zoom, x, y;
    int clicks;
    Outcome outcome;
  };
  const Case cases[] = {
      {"flag clear", false, true, 1.0, 300, 10, 1, Outcome::PassOn},
      {"another window", true, false, 1.0, 300, 10, 1, Outcome::PassOn},
      {"in the band", true, true, 1.0, 300, 10, 1, Outcome::Drag},
      {"band edge", true, true, 1.0, 300, 46, 1, Outcome::Drag},
      {"below the band", true, true, 1.0, 300, 47, 1, Outcome::PassOn},
      {"band at 1.5", true, true, 1.5, 300, 69, 1, Outcome::Drag},
      {"below the band at 1.5", true, true, 1.5, 300, 70, 1, Outcome::PassOn},
      {"below the band at 0.6", true, true, 0.6, 300, 28, 1, Outcome::PassOn},
      {"any x", true, true, 1.0, 5000, 1, 1, Outcome::Drag},
      {"close button", true, true, 1.0, 25, 23, 1, Outcome::PassOn},
      {"minimise button", true, true, 1.0, 45, 23, 1, Outcome::PassOn},
      {"maximise button", true, true, 1.0, 65, 23, 1, Outcome::PassOn},
      {"between buttons", true, true, 1.0, 34, 23, 1, Outcome::Drag},
      {"double press", true, true, 1.0, 300, 10, 2, Outcome::DoubleAction},
      {"third press", true, true, 1.0, 300, 10, 3, Outcome::DoubleAction},
      {"double press on a button", true, true, 1.0, 25, 23, 2, Outcome::PassOn},
  };
  const auto buttons = Titlebar::lightFrames(14, 16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Services s;
    test::FakeWebView view;
    view.zoomLevel = c.zoom;
    WebShell shell(view, s.all());
    shell.titlebarMessage(nlohmann::json(c.flag));
    EXPECT_EQ(shell.titlebarMouseDown({c.sameWindow, c.x, c.y, c.clicks}, buttons), c.outcome);
  }
}

TEST(Titlebar, ButtonsSitAtTheirLeftEdgesCentredInTheBand) {
  // The centre is half of the 46 high band, so y is 23 minus half the height: 17 for a height of
  // 12, 11 for 24.
  for (double h : {12.0, 14.0, 16.0, 24.0}) {
    const auto f = Titlebar::lightFrames(14, h);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(f[i].x, Titlebar::lightX[i]);
      EXPECT_DOUBLE_EQ(f[i].y + f[i].height / 2, 23.0) << h;
      EXPECT_EQ(f[i].width, 14);
    }
    EXPECT_EQ(f[1].x - f[0].x, 20);
    EXPECT_EQ(f[2].x - f[1].x, 20);
  }
}

TEST(Titlebar, ButtonFacesFollowTheWindowsState) {
  using G = Titlebar::ButtonFace::Glyph;
  struct Case {
    bool maximized, fullScreen;
    Titlebar::ButtonFace third;
  };
  const Case cases[] = {
      {false, false, {"Maximize", G::Maximize}},
      {true, false, {"Restore", G::Restore}},
      // Shown at the top edge in full screen, where the third button leaves it.
      {false, true, {"Exit Full Screen", G::Restore}},
      {true, true, {"Exit Full Screen", G::Restore}},
  };
  for (const Case& c : cases) {
    const auto faces = Titlebar::buttonFaces(c.maximized, c.fullScreen);
    EXPECT_STREQ(faces[0].name, "Close");
    EXPECT_STREQ(faces[1].name, "Minimize");
    EXPECT_STREQ(faces[2].name, c.third.name) << c.maximized << c.fullScreen;
    EXPECT_EQ(faces[2].glyph, c.third.glyph) << c.maximized << c.fullScreen;
  }
}

TEST(Titlebar, DoublePressActionComesFromTheDesktopSetting) {
  using Titlebar::DoubleAction;
  // Only an exact, known word selects another action. An unset, unknown or differently cased
  // setting falls back to toggling maximize.
  const std::pair<std::optional<std::string_view>, DoubleAction> cases[] = {
      {std::nullopt, DoubleAction::ToggleMaximize},
      {"toggle-maximize", DoubleAction::ToggleMaximize},
      {"toggle-maximize-vertically", DoubleAction::ToggleMaximize},
      {"something new", DoubleAction::ToggleMaximize},
      {"minimize", DoubleAction::Minimize},
      {"Minimize", DoubleAction::ToggleMaximize},  // case-sensitive
      {"lower", DoubleAction::Lower},
      {"menu", DoubleAction::Menu},
      {"none", DoubleAction::None},
  };
  for (auto [setting, action] : cases)
    EXPECT_EQ(Titlebar::doubleAction(setting), action) << (setting ? *setting : "(unset)");
}

TEST(Titlebar, ClickCounterCountsWithinTimeAndDistance) {
  // The last two arguments are the longest gap and the largest distance allowed. Each press is
  // compared with the one before it, not with the first: the third comes 600 after the first but
  // 300 after the second, and still counts 3. The fourth comes 500 late, the fifth 18 to the side.
  Titlebar::ClickCounter c;
  EXPECT_EQ(c.press(1000, 10, 10, 400, 5), 1);
  EXPECT_EQ(c.press(1300, 12, 9, 400, 5), 2);
  EXPECT_EQ(c.press(1600, 12, 9, 400, 5), 3);
  EXPECT_EQ(c.press(2100, 12, 9, 400, 5), 1);  // too late
  EXPECT_EQ(c.press(2200, 30, 9, 400, 5), 1);  // too far
  // Without the reset the next press, 100 later at the same place, would count 2.
  c.reset();
  EXPECT_EQ(c.press(2300, 30, 9, 400, 5), 1);
}

// Events as letters: p press (left), c press (secondary), P press (middle), m motion past the threshold
// with the last pressed button held, s motion within it, h motion past it with no button held (a release
// that never came), r release. `hit` is the hit test's answer for each press it is asked about in turn.
TEST(Titlebar, GestureTakesAPressOnTheEmptyBarToItsRelease) {
  using Step = Titlebar::Gesture::Step;
  using Titlebar::Outcome;
  struct Case {
    const char* name;
    const char* events;
    std::vector<Outcome> hit;
    std::vector<Step> steps;
    std::vector<int> counts;  // the click counts the hit test was asked with
  };
  const Step T = Step::Take, P = Step::PassOn, M = Step::BeginMove, D = Step::DoubleAction, U = Step::Menu;
  const Case cases[] = {
      {"the page's press", "psr", {Outcome::PassOn}, {P, P, P}, {1}},
      {"a click on the bar", "psr", {Outcome::Drag}, {T, T, T}, {1}},
      {"a drag: the release is the window manager's", "psmr", {Outcome::Drag}, {T, T, M, P}, {1}},
      {"moved once only", "pmmr", {Outcome::Drag}, {T, M, P, P}, {1}},
      {"double press", "prpr", {Outcome::Drag, Outcome::DoubleAction}, {T, T, D, T}, {1, 2}},
      {"a double press does not move",
       "prpmr",
       {Outcome::Drag, Outcome::DoubleAction},
       {T, T, D, T, T},
       {1, 2}},
      {"after a drag the next press counts from one",
       "pmrpr",
       {Outcome::Drag, Outcome::Drag},
       {T, M, P, T, T},
       {1, 1}},
      {"a press the page had is no first click",
       "prpr",
       {Outcome::PassOn, Outcome::Drag},
       {P, P, T, T},
       {1, 1}},
      {"another button: the page's, and the count starts again",
       "prPrpr",
       {Outcome::Drag, Outcome::Drag},
       {T, T, P, P, T, T},
       {1, 1}},
      {"motion without a press", "sm", {}, {P, P}, {}},
      {"a double press minimised under its release: the pointer is the page's again",
       "prphsm",
       {Outcome::Drag, Outcome::DoubleAction},
       {T, T, D, P, P, P},
       {1, 2}},
      {"a press whose release never came moves nothing", "phm", {Outcome::Drag}, {T, P, P}, {1}},
      // A secondary press: the menu where the band is empty, whatever a double press would do there.
      {"a secondary press on the bar opens the menu, to its release", "csr", {Outcome::Drag}, {U, T, T}, {1}},
      {"a secondary press on a double-press spot is one press", "c", {Outcome::DoubleAction}, {U}, {1}},
      {"a secondary press on a control is the page's", "csr", {Outcome::PassOn}, {P, P, P}, {1}},
      {"the menu's press never moves the window", "cmr", {Outcome::Drag}, {U, T, T}, {1}},
      {"a menu press whose release never came ends there", "chm", {Outcome::Drag}, {U, P, P}, {1}},
      {"a secondary press between two clicks: no double press",
       "prcrpr",
       {Outcome::Drag, Outcome::Drag, Outcome::Drag},
       {T, T, U, T, T, T},
       {1, 1, 1}},
      {"a click after the menu's press counts from one",
       "crpr",
       {Outcome::Drag, Outcome::Drag},
       {U, T, T, T},
       {1, 1}},
  };
  const Titlebar::Gesture::Settings settings{400, 5, 8};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Titlebar::Gesture g;
    std::vector<Step> steps;
    std::vector<int> counts;
    unsigned time = 1000;
    unsigned held = 0;  // bit n - 1 for button n
    for (const char* e = c.events; *e; ++e) {
      time += 100;
      switch (*e) {
        case 'p':
        case 'c':
        case 'P': {
          const int button = *e == 'p' ? 1 : *e == 'c' ? 3 : 2;
          held = 1u << (button - 1);
          steps.push_back(g.press(button, time, 100, 20, settings, [&](int count) {
            counts.push_back(count);
            return c.hit.at(counts.size() - 1);
          }));
          break;
        }
        case 'm':
          steps.push_back(g.motion(100 + 9, 20, held));  // past the threshold of 8
          break;
        case 's':
          steps.push_back(g.motion(100 + 8, 20 - 8, held));  // at it: not yet
          break;
        case 'h':
          steps.push_back(g.motion(100 + 9, 20, 0));
          break;
        case 'r':
          held = 0;
          steps.push_back(g.release());
          break;
      }
    }
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(counts, c.counts);
  }
}

// Events as letters: a capital is a Tab while the focus is in the page, a small letter the same
// event while it is out; the answer is whether the window's keys must leave it alone.
TEST(Titlebar, ATabThePageLeftMovesTheFocusOutOnce) {
  struct Case {
    const char* name;
    const char* events;
    std::vector<bool> swallowed;
  };
  const Case cases[] = {
      {"left by the page, back after the shell handed the focus on", "Aa", {false, true}},
      {"back while the focus is still in the page", "AA", {false, false}},
      {"a Tab on the window buttons", "b", {false}},
      {"the next Tab on the buttons is a new one", "Aab", {false, true, false}},
      {"each event's second pass once only", "Aaa", {false, true, false}},
      {"a later Tab from the page replaces the first", "ABb", {false, false, true}},
      {"what came back is no longer the one remembered", "ABa", {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Titlebar::TabOut tabs;
    static const char keys[26] = {};
    std::vector<bool> swallowed;
    for (const char* e = c.events; *e; ++e) {
      const bool inPage = *e >= 'A' && *e <= 'Z';
      swallowed.push_back(tabs.arrived(&keys[std::tolower(*e) - 'a'], inPage));
    }
    EXPECT_EQ(swallowed, c.swallowed);
  }
}

namespace {

// A report on the title bar channel as the extension carries it, and what is expected of it.
template <typename Expected>
struct Sent {
  const char* name;
  const char* url;
  const char* securityOrigin;
  bool mainFrame;
  std::string body;
  Expected expected;
};

// Each case's report, with `origin` the page origin: to the channel's rule, `rule(case, message,
// settings)`, and then to a shell whose flag was false, then true, `taken(case, message, settings,
// shell, flag)`.
template <typename Case, size_t N, typename Rule, typename Taken>
void sendEach(const Case (&cases)[N], const std::string& origin, Rule rule, Taken taken) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Services s;
    s.defaults.strings["origin"] = origin;
    const TitlebarChannel::Message m{{c.url, c.securityOrigin}, c.mainFrame, c.body};
    rule(c, m, s.defaults);
    for (const bool flag : {false, true}) {
      test::FakeWebView view;
      WebShell shell(view, s.all());
      shell.titlebarMessage(nlohmann::json(flag));
      taken(c, m, s.defaults, shell, flag);
    }
  }
}

}  // namespace

TEST(TitlebarChannel, OnlyTheOriginsMainFrameDocumentMovesTheFlag) {
  using Case = Sent<std::optional<bool>>;  // expected: the flag; nothing: dropped
  const std::string ours = "http://127.0.0.1:8080/app", origin = "http://127.0.0.1:8080";
  const Case cases[] = {
      {"true", ours.c_str(), origin.c_str(), true, "true", true},
      {"false", ours.c_str(), origin.c_str(), true, "false", false},
      // The extension sends "null" for anything else posted: the flag clears, as for any non-Boolean.
      {"not a Boolean", ours.c_str(), origin.c_str(), true, "null", false},
      {"a number", ours.c_str(), origin.c_str(), true, "1", false},
      {"longer than false", ours.c_str(), origin.c_str(), true, "falsey", std::nullopt},
      {"a huge string", ours.c_str(), origin.c_str(), true, "\"" + std::string(1 << 20, 'x') + "\"",
       std::nullopt},
      {"an own subframe", ours.c_str(), origin.c_str(), false, "true", std::nullopt},
      {"a foreign main frame", "http://localhost:8080/app", "http://localhost:8080", true, "true",
       std::nullopt},
      {"a foreign subframe", "http://localhost:8080/ad", "http://localhost:8080", false, "true",
       std::nullopt},
      {"a foreign subframe clearing", "http://localhost:8080/ad", "http://localhost:8080", false, "false",
       std::nullopt},
      {"an own page in a sandbox", ours.c_str(), "null", true, "true", std::nullopt},
      {"another port of the host", "http://127.0.0.1:8081/app", "http://127.0.0.1:8081", true, "true",
       std::nullopt},
      {"an own URL, a foreign origin", ours.c_str(), "http://localhost:8080", true, "true", std::nullopt},
  };
  sendEach(
      cases, origin,
      [](const Case& c, const TitlebarChannel::Message& m, const auto& settings) {
        EXPECT_EQ(TitlebarChannel::accept(m, settings), c.expected);
      },
      [](const Case& c, const TitlebarChannel::Message& m, const auto&, WebShell& shell, bool before) {
        // What a dropped message leaves is whatever the flag was.
        shell.titlebarMessage(m);
        EXPECT_EQ(shell.overEmptyTitlebar(), c.expected.value_or(before));
      });
}

TEST(TitlebarChannel, OnlyTheOriginsMainFrameDocumentTellsTheBandColour) {
  using ButtonColours::Colour;
  using Case =
      Sent<std::optional<std::optional<Colour>>>;  // expected: the band; nothing: no report, or dropped
  const std::string ours = "http://127.0.0.1:8080/app", origin = "http://127.0.0.1:8080";
  const Case cases[] = {
      {"a colour", ours.c_str(), origin.c_str(), true, "#1e293bff", Colour{0x1e, 0x29, 0x3b, 0xff}},
      {"translucent", ours.c_str(), origin.c_str(), true, "#ffffff40", Colour{0xff, 0xff, 0xff, 0x40}},
      // A report of its form that is no colour: none is known.
      {"not hex", ours.c_str(), origin.c_str(), true, "#zzzzzzzz", std::optional<Colour>()},
      {"a Boolean", ours.c_str(), origin.c_str(), true, "true", std::nullopt},
      {"null", ours.c_str(), origin.c_str(), true, "null", std::nullopt},
      {"shorter", ours.c_str(), origin.c_str(), true, "#1e293b", std::nullopt},
      {"longer", ours.c_str(), origin.c_str(), true, "#1e293bff;", std::nullopt},
      {"a huge string", ours.c_str(), origin.c_str(), true, "#" + std::string(1 << 20, 'f'), std::nullopt},
      {"nine characters, no #", ours.c_str(), origin.c_str(), true, "1e293bff0", std::nullopt},
      {"an own subframe", ours.c_str(), origin.c_str(), false, "#000000ff", std::nullopt},
      {"a foreign main frame", "http://localhost:8080/app", "http://localhost:8080", true, "#000000ff",
       std::nullopt},
      {"a foreign subframe", "http://localhost:8080/ad", "http://localhost:8080", false, "#000000ff",
       std::nullopt},
      {"an own page in a sandbox", ours.c_str(), "null", true, "#000000ff", std::nullopt},
      {"the fallback page", "about:blank", "null", true, "#000000ff", std::nullopt},
  };
  const std::optional<Colour> before = Colour{0xc8, 0xd8, 0xe8, 0xff};
  sendEach(
      cases, origin,
      [](const Case& c, const TitlebarChannel::Message& m, const auto& settings) {
        EXPECT_EQ(TitlebarChannel::band(m, settings), c.expected);
      },
      [&](const Case& c, const TitlebarChannel::Message& m, const auto& settings, WebShell& shell,
          bool flag) {
        // Through the shell: a dropped report leaves the colour as it was; no report moves the flag.
        shell.titlebarMessage(TitlebarChannel::Message{{ours, origin}, true, "#c8d8e8ff"});
        ASSERT_EQ(shell.bandColour(), before);
        test::ShellListener listener;
        shell.setListener(&listener);
        shell.titlebarMessage(m);
        const bool isFlag = TitlebarChannel::accept(m, settings).has_value();
        if (!isFlag) {
          EXPECT_EQ(shell.overEmptyTitlebar(), flag);
        }
        EXPECT_EQ(shell.bandColour(), c.expected.value_or(before));
        EXPECT_EQ(listener.bands.size(), c.expected && *c.expected != before ? 1u : 0u);
      });
}

TEST(TitlebarChannel, TheFallbackPageForgetsThePagesBandColour) {
  test::Services s;
  test::FakeWebView view;
  s.defaults.strings["origin"] = "http://127.0.0.1:8080";
  WebShell shell(view, s.all());
  const TitlebarChannel::Message report{
      {"http://127.0.0.1:8080/app", "http://127.0.0.1:8080"}, true, "#1e293bff"};
  shell.titlebarMessage(report);
  ASSERT_EQ(shell.bandColour(), (ButtonColours::Colour{0x1e, 0x29, 0x3b}));
  test::ShellListener listener;
  shell.setListener(&listener);
  shell.failed(LoadError::Other);  // the cache-only retry: still the page's band
  EXPECT_EQ(listener.bands.size(), 0u);
  shell.failed(LoadError::Other);  // the fallback page
  ASSERT_EQ(view.html.size(), 1u);
  EXPECT_EQ(shell.bandColour(), std::nullopt);
  EXPECT_EQ(listener.bands, (std::vector<std::optional<ButtonColours::Colour>>{std::nullopt}));
  // The page it replaces may still report until it is gone: the fallback page is what the buttons are on.
  shell.titlebarMessage(report);
  EXPECT_EQ(shell.bandColour(), std::nullopt);
  // The next start page's document reports again.
  shell.reload();
  shell.titlebarMessage(report);
  EXPECT_EQ(shell.bandColour(), (ButtonColours::Colour{0x1e, 0x29, 0x3b}));
  EXPECT_EQ(listener.bands.size(), 2u);
}
