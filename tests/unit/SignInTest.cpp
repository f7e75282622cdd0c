/*
 * Runs the two static functions of SignIn over tables of cases. decide weighs a challenge against
 * the main-frame load and the configured origin, and has to answer Ask only when all three agree.
 * textsFor turns a challenge into the words of the prompt. The cases share no state.
 */
#include <gtest/gtest.h>

#include "Fakes.hpp"
#include "shell/SignIn.hpp"

using namespace velmora;
using SignIn::Answer;

TEST(SignIn, OnlyTheOriginsOwnMainFrameLoadIsAsked) {
  struct Case {
    const char* name;
    const char* origin;  // nullptr: the built-in origin
    SignIn::Challenge challenge;
    // nullopt means no main-frame load, while "" is a load whose address does not parse; both must
    // end in WithoutCredential.
    std::optional<std::string> mainFrameLoad;
    Answer answer;
  };
  constexpr auto Ask = Answer::Ask, Without = Answer::WithoutCredential;
  const char* local = "http://127.0.0.1:8080";
  const Case cases[] = {
      {"the origin's page", local, {"http", "127.0.0.1", 8080}, "http://127.0.0.1:8080/e2e/app", Ask},
      {"built-in origin, default port", nullptr, {"https", "velmora.app", 0}, "https://velmora.app/app", Ask},
      {"default port written out", nullptr, {"https", "velmora.app", 443}, "https://velmora.app/app", Ask},
      {"no main-frame load: a frame or a request of the page",
       local,
       {"http", "127.0.0.1", 8080},
       std::nullopt,
       Without},
      {"a foreign frame while the page loads",
       local,
       {"http", "localhost", 8080},
       "http://127.0.0.1:8080/app",
       Without},
      {"another port", local, {"http", "127.0.0.1", 8081}, "http://127.0.0.1:8080/app", Without},
      {"another scheme", local, {"https", "127.0.0.1", 8080}, "http://127.0.0.1:8080/app", Without},
      {"a main-frame load that is not the origin's",
       local,
       {"http", "localhost", 8080},
       "http://localhost:8080/x",
       Without},
      {"the host in other case", nullptr, {"https", "VELMORA.app", 0}, "https://velmora.app/app", Without},
      {"a proxy", local, {"http", "127.0.0.1", 8080, true}, "http://127.0.0.1:8080/app", Without},
      {"a blank main frame", local, {"http", "127.0.0.1", 8080}, "about:blank", Without},
      {"an unparsable load", local, {"http", "127.0.0.1", 8080}, "", Without},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeDefaults defaults;
    // With no entry decide falls back to the built-in origin, so nullptr must leave the map alone.
    // The fresh defaults of each case keep an earlier origin out.
    if (c.origin) defaults.strings["origin"] = c.origin;
    EXPECT_EQ(SignIn::decide(c.challenge, c.mainFrameLoad, defaults), c.answer);
  }
}

TEST(SignIn, TheHeadingNamesTheHostAndItsPortOnlyWhenNotTheDefault) {
  struct Case {
    SignIn::Challenge challenge;
    const char* heading;
  };
  // Port 0 and 443 both count as the https default and are left out. An IPv6 host gets brackets,
  // since its own colons would run into the port's: "::1" with 8080 gives [::1]:8080.
  const Case cases[] = {
      {{"https", "velmora.app", 0}, "Sign in to velmora.app"},
      {{"https", "velmora.app", 443}, "Sign in to velmora.app"},
      {{"http", "127.0.0.1", 8080}, "Sign in to 127.0.0.1:8080"},
      {{"http", "::1", 8080}, "Sign in to [::1]:8080"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    const auto texts = SignIn::textsFor(c.challenge);
    EXPECT_EQ(texts.heading, c.heading);
    EXPECT_FALSE(texts.signIn.empty());
    // The wording is left open, but the two labels must differ.
    EXPECT_NE(texts.user, texts.password);
  }
}
