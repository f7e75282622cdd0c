/*
 * Runs tables of texts through Url::parse and checks the parts it reports, the text it keeps, the
 * result of appending a path component, and the comparison of origins. Parsing gives an empty
 * optional for malformed text, while relative references parse and have no scheme or host. The
 * kept text is compared with the input throughout, because a Url must not rewrite what it was
 * given; normalising shows only in the scheme and in sameOrigin.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "bridge/Url.hpp"

using velmora::Url;

TEST(Url, ParsesAbsoluteAndRelativeReferencesAndRejectsMalformedText) {
  struct Case {
    const char* text;
    bool parses;
    std::optional<std::string> host;
    std::optional<int> port;
  };
  // A port written out is reported even when it is the scheme's default, as with 443. 99999 is
  // refused because ports end at 65535. The brackets of an IPv6 address are not part of the host.
  const Case cases[] = {
      {"https://velmora.app", true, "velmora.app", std::nullopt},
      {"http://127.0.0.1:8080/x", true, "127.0.0.1", 8080},
      {"https://velmora.app:443/", true, "velmora.app", 443},
      {"http://[::1]:9/", true, "::1", 9},
      {"http://Velmora.APP/", true, "Velmora.APP", std::nullopt},  // no case folding
      {"http://h:/x", true, "h", std::nullopt},                    // empty port is no port
      {"about:blank", true, std::nullopt, std::nullopt},
      {"data:text/html,hi", true, std::nullopt, std::nullopt},
      {"file:///tmp/x", true, std::nullopt, std::nullopt},
      {"notes", true, std::nullopt, std::nullopt},  // a relative reference
      {"", false, {}, {}},
      {"http://h:99999/", false, {}, {}},
      {"http://h:port/", false, {}, {}},
      {"http://[::1/", false, {}, {}},
      {"%zz", false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = Url::parse(c.text);
    ASSERT_EQ(url.has_value(), c.parses);
    // A refused text has no parts to compare, so the remaining checks apply only to parsed ones.
    if (!url) continue;
    EXPECT_EQ(url->text(), c.text);
    EXPECT_EQ(url->host(), c.host);
    EXPECT_EQ(url->port(), c.port);
  }
}

TEST(Url, SchemeIsLowerCasedAndTheRestKeptAsWritten) {
  // A null host stands for none. The blob case has none although its text holds a whole https
  // address, since what follows its scheme is not an authority.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"HTTP://Velmora.APP/x", "http", "Velmora.APP"},
      {"HtTpS://velmora.app", "https", "velmora.app"},
      {"https://velmora.app", "https", "velmora.app"},
      {"BLOB:https://velmora.app/1", "blob", nullptr},
      {"notes", "", nullptr},
  };
  for (auto [text, scheme, host] : cases) {
    SCOPED_TRACE(text);
    auto url = Url::parse(text);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), scheme);
    EXPECT_EQ(url->host(), host ? std::optional<std::string>(host) : std::nullopt);
    EXPECT_EQ(url->text(), text);
  }
}

TEST(Url, AppendingPathComponentKeepsEverythingElse) {
  // One slash joins the parts whether or not the base ends in one. A query and fragment stay
  // behind the new path, and an escape such as %20 is not decoded.
  const std::pair<const char*, const char*> cases[] = {
      {"https://velmora.app", "https://velmora.app/app"},
      {"https://velmora.app/", "https://velmora.app/app"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/app"},
      {"http://127.0.0.1:8080/e2e/", "http://127.0.0.1:8080/e2e/app"},
      {"http://h/base", "http://h/base/app"},
      {"http://h/base?q=1#f", "http://h/base/app?q=1#f"},
      {"http://h/a%20b/", "http://h/a%20b/app"},
      {"http://[::1]:9", "http://[::1]:9/app"},
      {"notes", "notes/app"},
  };
  for (auto [in, out] : cases) {
    SCOPED_TRACE(in);
    // The result is used without a check, so each input in this table must be one that parses.
    EXPECT_EQ(Url::parse(in)->appendingPathComponent("app").text(), out);
  }
}

TEST(Url, AppendingNeverTurnsTextIntoAnotherUrl) {
  // Found by fuzzing: re-joining decoded parts made "f6://66..." of this.
  const auto url = Url::parse("%666://66://z3");
  ASSERT_TRUE(url);
  const Url app = url->appendingPathComponent("app");
  EXPECT_EQ(app.text(), "%666://66://z3/app");
  EXPECT_EQ(app.host(), std::nullopt);
  EXPECT_EQ(app.scheme(), "");
  // An empty authority stays one.
  EXPECT_EQ(Url::parse("//")->appendingPathComponent("app").text(), "///app");
  EXPECT_EQ(Url::parse("//")->appendingPathComponent("app").host(), std::nullopt);
}

TEST(Url, SameOriginIsSchemeHostAndPortAlikeOnceNormalised) {
  // A missing port counts as the scheme's default, 443 for https and 80 for http, and the host is
  // compared without regard to case. A subdomain is another host.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"https://notes.example/app", "https://notes.example/other?x#y", true},
      {"https://NOTES.example/", "https://notes.example:443/", true},
      {"http://notes.example/", "http://notes.example:80/x", true},
      {"https://notes.example/", "http://notes.example/", false},
      {"https://notes.example/", "https://notes.example:8443/", false},
      {"https://notes.example/", "https://other.example/", false},
      {"https://sub.notes.example/", "https://notes.example/", false},
      // No host, no origin to share: about:blank and data: are no one's.
      {"about:blank", "about:blank", false},
      {"data:text/html,x", "data:text/html,x", false},
      {"file:///a", "file:///a", false},
  };
  for (const auto& [a, b, same] : cases) {
    SCOPED_TRACE(std::string(a) + " ~ " + b);
    EXPECT_EQ(Url::parse(a)->sameOrigin(*Url::parse(b)), same);
    // Asked both ways round, since the answer must not depend on which address is the receiver.
    EXPECT_EQ(Url::parse(b)->sameOrigin(*Url::parse(a)), same);
  }
}
