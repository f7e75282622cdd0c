/*
 * Holds the rules for which web site the shell belongs to and whose messages it answers. Server
 * reads the origin setting, falls back to a built-in address when the setting cannot be used, and
 * bases the start page, isOurs and trusts on the result. The dispatch tests take the stages of a
 * message: parse puts attached strings back, handle answers a body, receive does so for raw text,
 * and encode makes the form that goes back. Where a table sets the origin, each row builds fresh
 * Services, so no setting reaches the next row.
 */
#include <gtest/gtest.h>

#include "Fakes.hpp"
#include "app/About.hpp"
#include "bridge/Server.hpp"

using namespace velmora;
using velmora::test::Services;

TEST(Origin, AboutLinksToTheOriginInForce) {
  struct Case {
    const char* setting;
    std::optional<std::string> website;
  };
  const Case cases[] = {
      {"", "https://velmora.app"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"https://notes.example/team/", "https://notes.example/team/"},
      // What cannot serve the page is not used at all: the built-in origin is in force.
      {"ftp://files.example", "https://velmora.app"},
      {"file:///srv/notes", "https://velmora.app"},
      {"notes", "https://velmora.app"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    Services s;
    s.defaults.strings["origin"] = c.setting;
    EXPECT_EQ(About::website(s.defaults), c.website);
  }
}

// A setting that is not used is said once, at start-up; origin() itself says nothing.
TEST(Origin, FallsBackToTheBuiltInOriginUnlessTheSettingIsAWebAddress) {
  struct Case {
    std::optional<std::string> setting;
    const char* origin;
    std::optional<std::string> told;
  };
  // Two complaints are told apart. "Not a URL" is for text that does not parse, such as a port
  // that is no number or a bracket left open. "Not an http or https address" is for text that
  // parses but has another scheme or no host, which covers both "notes" and "http:notes".
  const Case cases[] = {
      {std::nullopt, "https://velmora.app", std::nullopt},
      {"", "https://velmora.app", std::nullopt},  // what an unset setting reads as
      {"http://h:port", "https://velmora.app",
       R"(velmora: origin "http://h:port" is not a URL; using https://velmora.app)"},
      {"http://[::1", "https://velmora.app",
       R"(velmora: origin "http://[::1" is not a URL; using https://velmora.app)"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080", std::nullopt},
      {"https://notes.example/base/", "https://notes.example/base/", std::nullopt},
      {"HTTPS://notes.example", "https://notes.example",
       std::nullopt},  // one way of writing it (see Normalised)
      {"ftp://files.example", "https://velmora.app",
       R"(velmora: origin "ftp://files.example" is not an http or https address; using https://velmora.app)"},
      {"file:///srv/notes", "https://velmora.app",
       R"(velmora: origin "file:///srv/notes" is not an http or https address; using https://velmora.app)"},
      {"notes", "https://velmora.app",
       R"(velmora: origin "notes" is not an http or https address; using https://velmora.app)"},
      {"http:notes", "https://velmora.app",  // no host to serve from
       R"(velmora: origin "http:notes" is not an http or https address; using https://velmora.app)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting.value_or("(absent)"));
    Services s;
    // An absent key is a case of its own, so the key is written only when the row has a setting.
    if (c.setting) s.defaults.strings["origin"] = *c.setting;
    EXPECT_EQ(Server::origin(s.defaults).text(), c.origin);
    EXPECT_EQ(Server::originProblem(s.defaults), c.told);
  }
}

// One Services lives through the whole test while its setting changes, so an origin remembered
// from an earlier call would fail here.
TEST(Origin, StartUrlAndOriginAreReadAtEveryUse) {
  Services s;
  EXPECT_EQ(Server::startUrl(s.defaults).text(), "https://velmora.app/app");
  s.defaults.strings["origin"] = "http://127.0.0.1:8080/";
  // The origin's trailing slash and the page's path are joined with a single slash: the result
  // ends in "8080/app", not "8080//app".
  EXPECT_EQ(Server::startUrl(s.defaults).text(), "http://127.0.0.1:8080/app");
  EXPECT_TRUE(Server::isOurs("http://127.0.0.1:8080/other", s.defaults));
  s.defaults.strings["origin"] = "http://localhost:9000";
  EXPECT_EQ(Server::startUrl(s.defaults).text(), "http://localhost:9000/app");
  // The same address was ours a moment ago; changing the setting is enough to disown it.
  EXPECT_FALSE(Server::isOurs("http://127.0.0.1:8080/other", s.defaults));
}

TEST(Origin, IsOursComparesHostAndExplicitPort) {
  struct Case {
    const char* origin;  // nullptr: the built-in origin
    const char* url;
    bool ours;
  };
  const Case cases[] = {
      {nullptr, "https://velmora.app/app", true},
      {nullptr, "http://velmora.app/app", false},  // plain http under the https origin
      {nullptr, "https://user:pw@velmora.app/x?q#f", true},
      {nullptr, "https://velmora.app:443/app", false},  // explicit port vs none
      {nullptr, "https://VELMORA.app/app", false},      // no case folding
      {nullptr, "https://notes.velmora.app/", false},   // subdomain
      {nullptr, "https://velmora.app.evil.example/", false},
      {nullptr, "about:blank", false},
      {nullptr, "data:text/html,x", false},
      {nullptr, "", false},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/app", true},
      {"http://127.0.0.1:8080", "https://127.0.0.1:8080/", true},
      {"http://127.0.0.1:8080", "http://127.0.0.1/app", false},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8081/app", false},
      {"http://127.0.0.1:8080", "http://localhost:8080/app", false},
      // The origin's own default port is dropped; a URL's explicit one still counts.
      {"https://velmora.app:443", "https://velmora.app:443/x", false},
      {"https://velmora.app:443", "https://velmora.app/x", true},
      {"notes", "about:blank", false},  // not an origin: the built-in one is used
      {"notes", "https://velmora.app/", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.origin ? c.origin : "(built in)") + " / " + c.url);
    Services s;
    // A null origin leaves the key absent, so the row runs against the built-in address.
    if (c.origin) s.defaults.strings["origin"] = c.origin;
    EXPECT_EQ(Server::isOurs(c.url, s.defaults), c.ours);
  }
}

TEST(Origin, ItsOneFormIsNormalisedAlready) {
  for (const char* setting : {"http://LOCALHOST:8080", "http://1%2524:80", "http://%41pp.example/",
                              "https://b\u00fccher.example:443/x", "http://[::1]:80", "htt%70://1:80"}) {
    SCOPED_TRACE(setting);
    Services s;
    s.defaults.strings["origin"] = setting;
    const Url origin = Server::origin(s.defaults);
    // Normalising what origin() returns must change nothing, or two readers of the setting could
    // end up with different text. Percent signs are the hard case: decoding the host "1%2524" once
    // gives "1%24", and decoding that again would give "1$".
    EXPECT_EQ(origin.normalised().text(), origin.text());
    EXPECT_TRUE(Server::isOurs(origin, s.defaults));
  }
}

// Every way of writing one origin reaches the pages the engine shows for it:
// the engine lower-cases scheme and host and drops a default port in every
// URL it reports.
TEST(Origin, TheSettingIsNormalisedWhenItIsRead) {
  // A row gives one spelling of the setting and the three forms that have to follow from it: the
  // origin's text, the start page, and the security origin, which has no path and names a port
  // only if it is not the scheme's default.
  struct Case {
    const char* setting;
    const char* origin;
    const char* page;  // the start page, as the engine reports it
    const char* securityOrigin;
  };
  const Case cases[] = {
      {"http://LOCALHOST:8080", "http://localhost:8080", "http://localhost:8080/app",
       "http://localhost:8080"},
      {"http://host:80", "http://host", "http://host/app", "http://host"},
      {"HTTP://Host:80/", "http://host/", "http://host/app", "http://host"},
      {"https://Notes.Example:443/base/", "https://notes.example/base/", "https://notes.example/base/app",
       "https://notes.example"},
      // Another scheme's default port is no default here.
      {"https://notes.example:80", "https://notes.example:80", "https://notes.example:80/app",
       "https://notes.example:80"},
      {"http://notes.example:443", "http://notes.example:443", "http://notes.example:443/app",
       "http://notes.example:443"},
      {"http://127.0.0.1:08080", "http://127.0.0.1:8080", "http://127.0.0.1:8080/app",
       "http://127.0.0.1:8080"},
      {"http://[::1]:80", "http://[::1]", "http://[::1]/app", "http://[::1]"},
      {"http://[::1]:8080/", "http://[::1]:8080/", "http://[::1]:8080/app", "http://[::1]:8080"},
      {"http://b\u00fccher.example", "http://xn--bcher-kva.example", "http://xn--bcher-kva.example/app",
       "http://xn--bcher-kva.example"},
      // Only scheme, host and port: path, query and fragment stay as written.
      {"https://Velmora.APP/Team/?Q#F", "https://velmora.app/Team/?Q#F", "https://velmora.app/Team/app?Q#F",
       "https://velmora.app"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    Services s;
    s.defaults.strings["origin"] = c.setting;
    EXPECT_EQ(Server::origin(s.defaults).text(), c.origin);
    // Rewriting a setting is no problem to report. It is in use, just spelled another way, so
    // start-up stays silent.
    EXPECT_EQ(Server::originProblem(s.defaults), std::nullopt);
    EXPECT_EQ(Server::startUrl(s.defaults).text(), c.page);
    EXPECT_TRUE(Server::isOurs(c.page, s.defaults));
    EXPECT_TRUE(Server::trusts({c.page, c.securityOrigin}, s.defaults));
  }
}

TEST(Origin, PlainHttpBelongsOnlyToAnHttpOrigin) {
  struct Case {
    const char* origin;
    const char* url;
    bool ours;
  };
  const Case cases[] = {
      // An https origin: its host over http, on the default ports both, is someone else.
      {"https://127.0.0.2", "https://127.0.0.2/app", true},
      {"https://127.0.0.2", "http://127.0.0.2/app", false},
      {"https://127.0.0.2", "HTTP://127.0.0.2/app", false},  // parsing lower-cases the scheme
      {"https://127.0.0.2", "HTTPS://127.0.0.2/app", true},
      {"https://127.0.0.2", "http://127.0.0.2:80/app", false},
      {"https://127.0.0.2", "https://127.0.0.2:443/app", false},  // explicit port vs none, as ever
      {"HTTPS://127.0.0.2", "http://127.0.0.2/app", false},       // the origin's scheme too
      {"https://127.0.0.2:8443", "https://127.0.0.2:8443/app", true},
      {"https://127.0.0.2:8443", "http://127.0.0.2:8443/app", false},
      {"https://127.0.0.2:8443", "HTTP://127.0.0.2:8443/app", false},
      {"https://127.0.0.2:8443", "https://127.0.0.2:8444/app", false},
      // An http origin (a development server) owns both forms of its host.
      {"http://127.0.0.2", "http://127.0.0.2/app", true},
      {"http://127.0.0.2", "https://127.0.0.2/app", true},
      {"http://127.0.0.2", "HTTPS://127.0.0.2/app", true},
      {"http://127.0.0.2", "HTTP://127.0.0.2/app", true},
      {"http://127.0.0.2", "https://127.0.0.2:443/app", false},
      {"http://127.0.0.2:8080", "https://127.0.0.2:8080/app", true},
      {"http://127.0.0.2:8080", "http://127.0.0.2:8080/app", true},
      {"http://127.0.0.2:8080", "https://127.0.0.2:8081/app", false},
      {"HTTP://127.0.0.2:8080", "https://127.0.0.2:8080/app", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.origin) + " / " + c.url);
    Services s;
    s.defaults.strings["origin"] = c.origin;
    EXPECT_EQ(Server::isOurs(c.url, s.defaults), c.ours);
    // The overload for a parsed Url has to agree with the one for text. The dereference needs an
    // address that parses, so a malformed one cannot be added to this table.
    EXPECT_EQ(Server::isOurs(*Url::parse(c.url), s.defaults), c.ours);
  }
}

// What the page sees of the shim is tested by running it (PageScriptsTest); here, what goes into it.
TEST(Shim, NamesTheKindTheVaultReadsOnceAndNoneThePageHasNoWordFor) {
  // The second member is the name the shim may carry. "Iris" is a sensor the page has no word for,
  // so its shim has to equal the one built without a sensor.
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {std::nullopt, std::nullopt}, {"Face ID", "Face ID"}, {"Touch ID", "Touch ID"}, {"Iris", std::nullopt}};
  for (const auto& [sensor, named] : cases) {
    SCOPED_TRACE(sensor.value_or("none"));
    Services s;
    s.biometry.value = sensor;
    EXPECT_EQ(Server::shim("mac", s.vault.kind()), Server::shim("mac", named));
    // The single read comes from vault.kind() in the line above; the shim on the right is handed
    // its name directly. Reading the sensor again while building the shim would make this 2.
    EXPECT_EQ(s.biometry.reads, 1);
  }
}

TEST(Shim, CarriesThePlatformStringVerbatim) {
  const std::string text = Server::shim("linux", std::nullopt);
  // Quotes and line end are part of the match, so the platform has to be the whole value:
  // 'linux-x' would not be found.
  EXPECT_NE(text.find("dataset.native = 'linux'\n"), std::string::npos);
  EXPECT_NE(text.find("platform: 'linux',\n"), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_NE(text.back(), '\n');
}

namespace {

// What one message led to. The replies are counted so that a missing or a second answer shows;
// value and error are those of the latest reply.
struct Outcome {
  int replies = 0;
  Server::ReplyValue value;
  std::optional<std::string> error;
};

// Runs one body through Server::handle and returns what it answered. Without an address, or with
// one that does not parse, handle is given no sender. The callback writes to the local o by
// reference, so the answer has to come before this function returns.
Outcome dispatch(Services& s, const nlohmann::json& body, std::optional<std::string> from) {
  Outcome o;
  std::optional<Url> sender = from ? Url::parse(*from) : std::nullopt;
  Server::handle(body, sender, s.context(), [&](Server::ReplyValue v, std::optional<std::string> e) {
    ++o.replies;
    o.value = v;
    o.error = e;
  });
  return o;
}

}  // namespace

TEST(Dispatch, RefusesForeignSendersAndMalformedBodiesAndAnswersOnce) {
  using nlohmann::json;
  struct Case {
    const char* name;
    json body;
    std::optional<std::string> from;
    // "refused" means that the sender or the shape of the body was not accepted. "unknown action"
    // comes after both were, so the last row, sent from the https form of an http origin, shows
    // that its sender passed.
    const char* error;
  };
  const std::string ours = "http://127.0.0.1:8080/app";
  const Case cases[] = {
      {"no sender", json{{"action", "bioHas"}}, std::nullopt, "refused"},
      {"other host", json{{"action", "bioHas"}}, "http://localhost:8080/app", "refused"},
      {"other port", json{{"action", "bioHas"}}, "http://127.0.0.1:8081/app", "refused"},
      {"host-less frame", json{{"action", "bioHas"}}, "about:blank", "refused"},
      {"string body", json("bioHas"), ours, "refused"},
      {"number body", json(7), ours, "refused"},
      {"array body", json::array({"bioHas"}), ours, "refused"},
      {"null body", json(nullptr), ours, "refused"},
      {"no action", json{{"username", "ann"}}, ours, "refused"},
      {"number action", json{{"action", 7}}, ours, "refused"},
      {"null action", json{{"action", nullptr}}, ours, "refused"},
      {"unknown", json{{"action", "explode"}}, ours, "unknown action"},
      {"empty action", json{{"action", ""}}, ours, "unknown action"},
      {"case differs", json{{"action", "BioHas"}}, ours, "unknown action"},
      {"https form of the origin", json{{"action", "x"}}, "https://127.0.0.1:8080/", "unknown action"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Services s;
    s.defaults.strings["origin"] = "http://127.0.0.1:8080";
    Outcome o = dispatch(s, c.body, c.from);
    EXPECT_EQ(o.replies, 1);
    // An error comes without a value, so nothing of an answer can reach a refused sender.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(o.value));
    EXPECT_EQ(o.error, std::optional<std::string>(c.error));
  }
}

TEST(Dispatch, AnHttpsOriginRefusesItsHostOverPlainHttp) {
  struct Case {
    const char* origin;
    const char* sender;
    bool refused;
  };
  const Case cases[] = {
      {"https://127.0.0.2", "https://127.0.0.2/app", false},
      {"https://127.0.0.2", "http://127.0.0.2/app", true},
      {"https://127.0.0.2", "HTTP://127.0.0.2/app", true},
      {"http://127.0.0.2", "http://127.0.0.2/app", false},
      {"http://127.0.0.2", "https://127.0.0.2/app", false},  // the URL test; the document's origin is another
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.origin) + " / " + c.sender);
    Services s;
    s.defaults.strings["origin"] = c.origin;
    // bioHas is an action that exists, so a sender that passes gets a real answer with no error,
    // and the refusal is the one error left to look for.
    Outcome o = dispatch(s, nlohmann::json{{"action", "bioHas"}, {"username", "ann"}}, c.sender);
    EXPECT_EQ(o.replies, 1);
    EXPECT_EQ(o.error, c.refused ? std::optional<std::string>("refused") : std::nullopt);
    if (!c.refused) {
      EXPECT_EQ(o.value, Server::ReplyValue(false));  // no biometry here
    }
  }
}

TEST(Dispatch, WireFormCarriesValuesAsJsonAndErrorsAsText) {
  // The flag tells the page how to read the text: as JSON when true, as a bare message when false.
  // That is why "refused" has no quotes of its own while a string value does.
  EXPECT_EQ(Server::encode(std::monostate{}, std::nullopt), (Server::WireReply{true, ""}));
  EXPECT_EQ(Server::encode(true, std::nullopt), (Server::WireReply{true, "true"}));
  EXPECT_EQ(Server::encode(false, std::nullopt), (Server::WireReply{true, "false"}));
  // The quote and the line break are escaped as JSON requires, while the accented letter stays as
  // plain UTF-8.
  EXPECT_EQ(Server::encode(std::string("pa\"ss\n\u00e9"), std::nullopt),
            (Server::WireReply{true, "\"pa\\\"ss\\n\u00e9\""}));
  EXPECT_EQ(Server::encode(std::monostate{}, std::string("refused")), (Server::WireReply{false, "refused"}));

  Services s;
  s.defaults.strings["origin"] = "http://127.0.0.1:8080";
  std::vector<Server::WireReply> got;
  auto collect = [&](Server::WireReply r) { got.push_back(r); };
  const Server::Sender ours{"http://127.0.0.1:8080/app", "http://127.0.0.1:8080"};
  Server::receive(ours, R"({"action":"bioHas","username":"ann"})", s.context(), collect);
  // Text that is not JSON gets the same "refused" as a foreign sender, and it does get an answer,
  // so the page is not left waiting.
  Server::receive(ours, "not json", s.context(), collect);
  Server::receive({"", "http://127.0.0.1:8080"}, R"({"action":"bioHas"})", s.context(), collect);
  Server::receive({"http://localhost:8080/app", "http://localhost:8080"}, R"({"action":"bioHas"})",
                  s.context(), collect);
  // The indexes below pair the answers with the four calls in order, which needs one answer from
  // each call before the next. Stopping on another count also keeps the indexes in range.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], (Server::WireReply{true, "false"}));  // no biometry here
  EXPECT_EQ(got[1], (Server::WireReply{false, "refused"}));
  EXPECT_EQ(got[2], (Server::WireReply{false, "refused"}));
  EXPECT_EQ(got[3], (Server::WireReply{false, "refused"}));
}

TEST(Sender, OnlyTheOriginsOwnDocumentsAreTrusted) {
  struct Case {
    const char* origin;  // the setting
    const char* url;     // the sending document's
    const char* securityOrigin;
    bool trusted;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/app", "http://127.0.0.1:8080", true},
      {"http://127.0.0.1:8080/e2e/", "http://127.0.0.1:8080/e2e/frame.html", "http://127.0.0.1:8080", true},
      // An own page in a sandbox, or served with a sandboxing policy: opaque.
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/app", "null", false},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/app", "", false},
      // The URL alone is not enough, nor the origin alone.
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/app", "http://localhost:8080", false},
      {"http://127.0.0.1:8080", "http://localhost:8080/app", "http://127.0.0.1:8080", false},
      {"http://127.0.0.1:8080", "about:blank", "http://127.0.0.1:8080", false},
      // Scheme and port belong to the origin.
      {"http://127.0.0.1:8080", "https://127.0.0.1:8080/app", "https://127.0.0.1:8080", false},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/app", "http://127.0.0.1:8081", false},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/app", "http://127.0.0.1", false},
      // Default ports are filled in on both sides.
      {"https://velmora.app", "https://velmora.app/app", "https://velmora.app", true},
      {"https://velmora.app:443", "https://velmora.app/app", "https://velmora.app", true},
      {"http://notes.example", "http://notes.example/app", "http://notes.example:80", true},
      {"https://velmora.app", "https://velmora.app/app", "https://velmora.app:8443", false},
      {"https://velmora.app", "https://velmora.app/app", "http://velmora.app", false},
      {"https://velmora.app", "http://velmora.app/app", "https://velmora.app",
       false},  // plain http is not ours
      {"https://velmora.app", "https://velmora.app/app", "https://velmora.app/app", false},  // no origin
      {"https://velmora.app", "https://velmora.app/app", "https://velmora.app.evil.example", false},
      {"http://[::1]:8080", "http://[::1]:8080/app", "http://[::1]:8080", true},
      {"notes", "about:blank", "null", false},  // a host-less origin trusts nobody
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.origin) + " / " + c.url + " / " + c.securityOrigin);
    Services s;
    s.defaults.strings["origin"] = c.origin;
    EXPECT_EQ(Server::trusts({c.url, c.securityOrigin}, s.defaults), c.trusted);
    std::vector<Server::WireReply> got;
    // receive has to reach the same verdict as trusts. bioForget answers "true" even though this
    // test stored nothing for ann, so the reply alone tells a trusted sender from a refused one.
    // Comparing the whole vector also holds the count to one reply.
    Server::receive({c.url, c.securityOrigin}, R"({"action":"bioForget","username":"ann"})", s.context(),
                    [&](Server::WireReply r) { got.push_back(r); });
    EXPECT_EQ(got, (std::vector<Server::WireReply>{c.trusted ? Server::WireReply{true, "true"}
                                                             : Server::WireReply{false, "refused"}}));
  }
}

TEST(Dispatch, AttachedStringsGoBackInTheirPlacesOrTheMessageIsDiscarded) {
  const std::string nested = R"({"a":["\u00001",{"b":"\u00000"}],"c":"plain"})";
  struct Case {
    const char* name;
    std::string json;
    // The char is the part's kind. 't' is text, which has to be UTF-8 and becomes a JSON string;
    // 'b' is bytes, which may hold anything and become a binary value.
    std::vector<std::pair<char, std::string>> parts;
    uint64_t extra;           // sizes that claim more than the file holds
    nlohmann::json expected;  // discarded when the message must not be used
  };
  const nlohmann::json discarded(nlohmann::json::value_t::discarded);
  const nlohmann::json bytes = nlohmann::json::binary({0, 0xff, 'A'});
  // Braces follow nlohmann's rule that a list of pairs starting with a string is an object, so
  // {{"d", bytes}} is an object with the key d. The literal in the "bytes" row is split because
  // \xffA would be read as one escape, and its length is given because it starts with a zero byte.
  const Case cases[] = {
      {"nested",
       nested,
       {{'t', "zero"}, {'t', "one ✓"}},
       0,
       {{"a", {"one ✓", {{"b", "zero"}}}}, {"c", "plain"}}},
      {"bytes",
       R"({"d":"\u00000"})",
       {{'b', std::string("\0\xff"
                          "A",
                          3)}},
       0,
       {{"d", bytes}}},
      {"one unused", R"(["\u00001"])", {{'t', "zero"}, {'t', "one"}}, 0, {"one"}},
      {"index past the end", R"(["\u00002"])", {{'t', "zero"}, {'t', "one"}}, 0, discarded},
      {"used twice", R"(["\u00000","\u00000"])", {{'t', "zero"}}, 0, discarded},
      {"not an index", R"(["\u0000x"])", {{'t', "zero"}}, 0, discarded},
      {"a lone marker", R"(["\u0000"])", {{'t', "zero"}}, 0, discarded},
      {"file shorter than said", R"(["\u00000"])", {{'t', "zero"}}, 1, discarded},
      {"text not UTF-8", R"(["\u00000"])", {{'t', "\xff\xfe"}}, 0, discarded},
      {"bytes need not be", R"(["\u00000"])", {{'b', "\xff\xfe"}}, 0, {nlohmann::json::binary({0xff, 0xfe})}},
      {"unknown kind", R"(["\u00000"])", {{'x', "zero"}}, 0, discarded},
      {"text not JSON", R"(["\u00000")", {{'t', "zero"}}, 0, discarded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Server::Attachments attachments = test::attach(c.parts, c.extra);
    const nlohmann::json body = Server::parse(c.json, attachments);
    // Discarded values need a check of their own: nlohmann's == is false even between two of them.
    if (c.expected.is_discarded())
      EXPECT_TRUE(body.is_discarded()) << body.dump();
    else
      EXPECT_EQ(body, c.expected);
  }
  // Without attachments a marker is the page's own text.
  Server::Attachments none;
  // The same marker that stood for part 0 above stays a string of two characters here, U+0000 and
  // '0'. The literal is split because "\00" would be one octal escape, and the length is given
  // because a zero byte would otherwise end it.
  EXPECT_EQ(Server::parse(R"(["\u00000"])", none), nlohmann::json::array({std::string("\0"
                                                                                      "0",
                                                                                      2)}));
}

// Gives code that wants text one form for both kinds of part. The bytes 70 77 ff split into the
// six-bit groups 28, 7, 31 and 63, which are "cHf/" in the standard alphabet; a lone byte is
// padded to four characters. A number is neither text nor bytes and gives nullopt instead of being
// written out as digits.
TEST(Dispatch, BytesStandForTheirBase64) {
  EXPECT_EQ(Server::stringOf(nlohmann::json::binary({'p', 'w', 0xff})), "cHf/");
  EXPECT_EQ(Server::stringOf(nlohmann::json::binary({'p'})), "cA==");
  EXPECT_EQ(Server::stringOf(nlohmann::json::binary({})), "");
  EXPECT_EQ(Server::stringOf("plain"), "plain");
  EXPECT_EQ(Server::stringOf(7), std::nullopt);
}
