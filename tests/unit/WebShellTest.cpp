/*
 * Exercises the shell around a web view, and the rules for the page's question dialogs, against
 * fakes. Tests write settings such as the origin into the fake defaults, call the shell, then
 * compare what the fake view recorded: the loads in order and the number of reloads. The shell
 * holds state between calls, namely whether the last start load was the cache-only attempt and
 * whether the pointer flag for the titlebar is set, so the order of calls within a test matters.
 * The configuration and dialog tests need no shell object, since they check values returned by
 * static or free functions.
 */
#include <gtest/gtest.h>

#include "Fakes.hpp"
#include "bridge/Server.hpp"
#include "shell/Panels.hpp"
#include "shell/Scripts.hpp"
#include "shell/WebShell.hpp"

using namespace velmora;
using test::FakeWebView;
using test::Services;

TEST(WebShell, LoadStartSetsTriedCacheOnlyForTheCacheOnlyAttempt) {
  Services s;
  s.defaults.strings["origin"] = "http://127.0.0.1:8080";
  FakeWebView view;
  WebShell shell(view, s.all());
  EXPECT_FALSE(shell.triedCache());
  EXPECT_FALSE(shell.overEmptyTitlebar());

  // Two loads in this order show that the flag follows the latest attempt: the cache-only one sets
  // it and the ordinary one clears it again.
  shell.loadStart(CachePolicy::ReturnCacheDataDontLoad);
  EXPECT_TRUE(shell.triedCache());
  shell.loadStart(CachePolicy::UseProtocol);
  EXPECT_FALSE(shell.triedCache());
  ASSERT_EQ(view.loads.size(), 2u);
  EXPECT_EQ(view.loads[0],
            (LoadRequest{"http://127.0.0.1:8080/app", CachePolicy::ReturnCacheDataDontLoad, 60}));
  EXPECT_EQ(view.loads[1], (LoadRequest{"http://127.0.0.1:8080/app", CachePolicy::UseProtocol, 60}));

  // The origin is read at each load.
  s.defaults.strings["origin"] = "http://127.0.0.1:9090/";
  // The origin now ends in a slash, and the expected URL still has a single one before "app", so
  // the join must cope with both spellings.
  shell.loadStart(CachePolicy::UseProtocol);
  EXPECT_EQ(view.loads.back().url, "http://127.0.0.1:9090/app");
}

TEST(WebShell, ReloadStaysOnPagesOfTheOriginAndOtherwiseLoadsTheStartPage) {
  struct Case {
    std::optional<std::string> current;
    bool inPlace;
  };
  // The current page decides between the two outcomes. The https row shows that a page on the same
  // host and port stays in place under an http origin; the opposite direction is refused in the
  // next test.
  const Case cases[] = {
      {"http://127.0.0.1:8080/app/notes/42", true},  // not sent back to the start URL
      {"https://127.0.0.1:8080/settings", true},
      {std::nullopt, false},                 // nothing loaded yet
      {"about:blank", false},                // the fallback page has no base URL
      {"http://127.0.0.1:9999/app", false},  // same host, another port
      {"https://example.org/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current.value_or("(none)"));
    // Services, view and shell are built anew for each case, so reload counts and the cache flag
    // cannot leak from one row into the next.
    Services s;
    s.defaults.strings["origin"] = "http://127.0.0.1:8080";
    FakeWebView view;
    view.current = c.current;
    WebShell shell(view, s.all());
    shell.loadStart(CachePolicy::ReturnCacheDataDontLoad);  // the cache-only retry was the last load
    ASSERT_TRUE(shell.triedCache());
    // Drops the load made by the setup above, so that whatever is recorded from here on comes from
    // reload() alone.
    view.loads.clear();
    shell.reload();
    if (c.inPlace) {
      EXPECT_EQ(view.reloads, 1);
      EXPECT_TRUE(view.loads.empty());
      EXPECT_TRUE(shell.triedCache());  // untouched
    } else {
      EXPECT_EQ(view.reloads, 0);
      // An assertion rather than an expectation, because the next line indexes the first load and
      // must not run on an empty list.
      ASSERT_EQ(view.loads.size(), 1u);
      EXPECT_EQ(view.loads[0], (LoadRequest{"http://127.0.0.1:8080/app", CachePolicy::UseProtocol, 60}));
      // Falling back to the start page is an ordinary load, so it clears the flag that the setup
      // had set; a reload in place leaves it alone.
      EXPECT_FALSE(shell.triedCache());
    }
  }
}

TEST(WebShell, ReloadUnderAnHttpsOriginLeavesItsHostOverHttpForTheStartPage) {
  // Host and path are equal in all rows, so only the scheme can change the result. The capital
  // "HTTP" row must end like the lower-case one: a check for the lower-case text alone would keep
  // that page in place.
  const std::pair<const char*, bool> cases[] = {
      {"https://127.0.0.2/app/notes/42", true},
      {"http://127.0.0.2/app/notes/42", false},
      {"HTTP://127.0.0.2/app/notes/42", false},
  };
  for (auto [current, inPlace] : cases) {
    SCOPED_TRACE(current);
    Services s;
    s.defaults.strings["origin"] = "https://127.0.0.2";
    FakeWebView view;
    view.current = current;
    WebShell shell(view, s.all());
    shell.reload();
    EXPECT_EQ(view.reloads, inPlace ? 1 : 0);
    if (inPlace) {
      EXPECT_TRUE(view.loads.empty());
    } else {
      ASSERT_EQ(view.loads.size(), 1u);
      EXPECT_EQ(view.loads[0], (LoadRequest{"https://127.0.0.2/app", CachePolicy::UseProtocol, 60}));
    }
  }
}

TEST(WebShell, TitlebarFlagTakesOnlyBooleans) {
  test::Services s;
  FakeWebView view;
  WebShell shell(view, s.all());
  // One shell takes all the messages in turn. Each value that must give false follows a true, so
  // the flag has to be actively cleared; a shell that merely ignored a string, an object, the
  // number 1 or null would still report true and fail.
  const std::pair<nlohmann::json, bool> messages[] = {
      {true, true},     {false, false}, {true, true},
      {"true", false},  {true, true},   {nlohmann::json::object(), false},
      {true, true},     {1, false},     {true, true},
      {nullptr, false},
  };
  for (auto& [body, flag] : messages) {
    shell.titlebarMessage(body);
    EXPECT_EQ(shell.overEmptyTitlebar(), flag) << body.dump();
  }
}

TEST(WebShell, ConfigurationCarriesBothScriptsInOrderAndThePlatformValues) {
  Services s;
  s.biometry.value = "Touch ID";
  s.defaults.booleans["inspectable"] = true;
  const WebConfiguration c = WebShell::configuration(platform::linuxValues, s.defaults, s.vault.kind());
  EXPECT_EQ(c.userAgentName, "VelmoraLinux");
  EXPECT_EQ(c.userAgentVersion, "1.0");
  ASSERT_EQ(c.scripts.size(), 2u);
  // The script text depends on the biometry kind, which travels from the fake reading through the
  // vault's kind() into configuration() and must come out inside the shim unchanged.
  EXPECT_EQ(c.scripts[0].source, Server::shim("linux", "Touch ID"));
  EXPECT_EQ(c.scripts[0].time, UserScript::Time::DocumentStart);
  EXPECT_TRUE(c.scripts[0].mainFrameOnly);
  EXPECT_NE(c.scripts[0].source.find("biometry: 'Touch ID',"), std::string::npos);
  EXPECT_EQ(c.scripts[1].source, Scripts::titlebar);
  EXPECT_EQ(c.scripts[1].time, UserScript::Time::DocumentEnd);
  EXPECT_TRUE(c.scripts[1].mainFrameOnly);
  // The page posts on the channel the web process serves.
  EXPECT_NE(c.scripts[0].source.find("messageHandlers." + std::string(Identity::bridgeChannel) + "\n"),
            std::string::npos);
  EXPECT_EQ(c.titlebarChannel, "velmoraTitlebar");
  // #EEF0F3, the design's 0.933, 0.941, 0.953 to their three places.
  EXPECT_NEAR(c.underPageColour.red, 0.933, 0.0005);
  // 0xF0 is 240, and 240 / 255 is about 0.9412, within 0.0005 of 0.941. The tolerance accepts
  // either the hex value or the three-place decimal.
  EXPECT_NEAR(c.underPageColour.green, 0.941, 0.0005);
  EXPECT_NEAR(c.underPageColour.blue, 0.953, 0.0005);
  EXPECT_EQ(c.underPageColour.alpha, 1.0);
  EXPECT_TRUE(c.inspectable);

  s.defaults.booleans["inspectable"] = false;
  // The biometry kind is absent here, and a configuration must still be produced without one.
  EXPECT_FALSE(WebShell::configuration(platform::macValues, s.defaults, std::nullopt).inspectable);
  EXPECT_EQ(WebShell::configuration(platform::macValues, s.defaults, std::nullopt).userAgentName,
            "VelmoraMac");
}

TEST(Panels, EachQuestionHasItsButtonsAndItsDefaultAnswer) {
  using Panels::Kind;
  struct Case {
    Kind kind;
    const char* heading;
    std::vector<std::string> labels;
    // What the page is answered for Return, Escape (or closing), and each button.
    bool onReturn, onEscape;
    // Answers stand in the same order as the labels, since both are gathered by button index
    // below.
    std::vector<bool> onButton;
  };
  const Case cases[] = {
      {Kind::Alert, "", {"OK"}, true, true, {true}},
      {Kind::Confirm, "", {"Cancel", "OK"}, true, false, {false, true}},
      // Unsaved work: Return and Escape both stay; only Leave leaves.
      {Kind::BeforeUnload, "Leave this page?", {"Stay", "Leave"}, false, false, {false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    const auto d = Panels::dialogFor(c.kind, "The page's text");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->heading, c.heading);
    EXPECT_EQ(d->body, "The page's text");
    // A dialog without a heading is announced by its body, so the spoken name is not left blank
    // for alerts and confirmations.
    EXPECT_EQ(Panels::spokenName(*d), *c.heading ? c.heading : "The page's text");
    std::vector<std::string> labels;
    std::vector<bool> answers;
    for (size_t i = 0; i < d->buttons.size(); ++i) {
      labels.push_back(d->buttons[i].label);
      answers.push_back(Panels::confirmed(*d, i));
    }
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(answers, c.onButton);
    // Return is modelled as pressing the default button and Escape as no button at all, so both go
    // through the same function as a click.
    EXPECT_EQ(Panels::confirmed(*d, d->defaultButton), c.onReturn);
    EXPECT_EQ(Panels::confirmed(*d, std::nullopt), c.onEscape);
    EXPECT_EQ(Panels::confirmed(*d, 99), c.onEscape);  // no such button: as if closed
  }
  // A prompt needs typed text, which a yes or no answer cannot carry, so no dialog is described
  // for it.
  EXPECT_EQ(Panels::dialogFor(Kind::Prompt, "name?"), std::nullopt);
}
