/*
 * Sends messages to Server::handle as a page of the origin would and checks the replies, with
 * fakes for the secret store and the biometry. The fakes can answer at once or hold their
 * callbacks, so a test can decide the order in which the store and the finger check finish. The
 * tests cover how user names become store keys, the reply to each action, the order of calls for
 * one user, and when a stored password may be read and handed over. Store contents and counters
 * live in the fixture, so within one test each message sees what the earlier ones left.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "Fakes.hpp"
#include "bridge/Server.hpp"
#include "vault/Biometric.hpp"

using namespace velmora;
using test::Services;

TEST(UserKey, LowerCasesByTheDefaultMappingInEveryLocale) {
  const std::pair<const char*, const char*> cases[] = {
      {"ÅSA", "åsa"},
      {"İstanbul", "i\u0307stanbul"},  // dotted capital I keeps its dot, Turkish rules or not
      {"ISTANBUL", "istanbul"},        // never the dotless ı
      {"ΣΑΣ", "σας"},                  // final sigma
      {"Straße", "straße"},
      {"  Mixed Case  ", "  mixed case  "},  // nothing trimmed
      {"ann", "ann"},
  };
  // The name is copied because the next setlocale call may overwrite the returned string, and it
  // is needed again at the end.
  const char* before = setlocale(LC_ALL, nullptr);
  std::string saved = before ? before : "C";
  // Turkish and Lithuanian have lower-casing rules of their own, so a mapping that followed the
  // locale would give other keys here. A password saved under one locale would then not be found
  // under another.
  for (const char* locale : {"C", "tr_TR.UTF-8", "lt_LT.UTF-8"}) {
    // The test locales are built into the build tree (LOCPATH).
    ASSERT_NE(setlocale(LC_ALL, locale), nullptr) << locale;
    for (auto [in, out] : cases) {
      SCOPED_TRACE(std::string(locale) + ": " + in);
      EXPECT_EQ(Biometric::userKey(in), out);
    }
  }
  setlocale(LC_ALL, saved.c_str());
}

TEST(UserKey, BaseAndLabelUseTheLowerCasedName) {
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(Biometric::base("Ann"), (platform::SecretStore::Key{"app.velmora.unlock", "ann"}));
  EXPECT_EQ(Biometric::label("ÅSA"), "Velmora unlock (åsa)");
}

namespace {

// Holds the last reply and how many came. A count of 0 means still waiting, and a count above 1
// would show a message answered twice.
struct Reply {
  int count = 0;
  Server::ReplyValue value;
  std::optional<std::string> error;
};

// The reply that carries no value, used for an unlock that gives no password and beside an error.
Server::ReplyValue none() { return std::monostate{}; }
Server::ReplyValue yes(bool b) { return b; }
// Makes a string first, so that the text is not taken for a boolean, to which a pointer would
// convert.
Server::ReplyValue text(const char* s) { return std::string(s); }

}  // namespace

class Dispatcher : public ::testing::Test {
 protected:
  // The stored origin matches the address send() uses, and a kind of biometry is present. A test
  // that needs it absent resets it.
  void SetUp() override {
    s.defaults.strings["origin"] = "http://127.0.0.1:8080";
    s.biometry.value = "Touch ID";
  }
  Services s;

  // Dispatches from a frame of the origin and collects the reply.
  std::shared_ptr<Reply> send(const nlohmann::json& body, const Server::RevealFunction& reveal = nullptr) {
    // Shared with the callback, so a reply that comes after send() has returned still has a place
    // to go and the test can watch the count change.
    auto r = std::make_shared<Reply>();
    Server::handle(body, Url::parse("http://127.0.0.1:8080/app"), s.context(reveal),
                   [r](Server::ReplyValue v, std::optional<std::string> e) {
                     ++r->count;
                     r->value = std::move(v);
                     r->error = std::move(e);
                   });
    return r;
  }
};

TEST_F(Dispatcher, AnswersEveryActionAsTheTableSays) {
  using nlohmann::json;
  struct Case {
    const char* name;
    json body;
    Server::ReplyValue value;
    std::optional<std::string> error;
  };
  // The rows build on one another and their order matters. "Ann" is saved first and found as
  // "ANN"; forgetting the name with a NUL answers true but leaves her item, as the row after it
  // shows; the plain forget then removes it. Names that are empty, missing or not text store
  // nothing and still get a reply without an error.
  const Case cases[] = {
      {"save", {{"action", "bioSave"}, {"username", "Ann"}, {"password", "pw1"}}, yes(true), {}},
      {"has after save", {{"action", "bioHas"}, {"username", "ANN"}}, yes(true), {}},
      {"has for another", {{"action", "bioHas"}, {"username", "bob"}}, yes(false), {}},
      // A NUL would cut the name short in the store: such a name is none.
      {"has with NUL", {{"action", "bioHas"}, {"username", std::string("ann\0x", 5)}}, yes(false), {}},
      {"save with NUL",
       {{"action", "bioSave"}, {"username", std::string("ann\0x", 5)}, {"password", "x"}},
       yes(false),
       {}},
      {"forget with NUL", {{"action", "bioForget"}, {"username", std::string("ann\0", 4)}}, yes(true), {}},
      {"has after NUL names", {{"action", "bioHas"}, {"username", "ann"}}, yes(true), {}},
      {"save without password", {{"action", "bioSave"}, {"username", "bob"}}, yes(false), {}},
      {"save with number password",
       {{"action", "bioSave"}, {"username", "bob"}, {"password", 7}},
       yes(false),
       {}},
      {"save with empty name", {{"action", "bioSave"}, {"username", ""}, {"password", "x"}}, yes(false), {}},
      {"save with number name", {{"action", "bioSave"}, {"username", 7}, {"password", "x"}}, yes(false), {}},
      {"has without name", {{"action", "bioHas"}}, yes(false), {}},
      {"unlock without name", {{"action", "bioUnlock"}}, none(), {}},
      {"forget with empty name", {{"action", "bioForget"}, {"username", ""}}, yes(true), {}},
      {"forget someone unknown", {{"action", "bioForget"}, {"username", "nobody"}}, yes(true), {}},
      {"forget", {{"action", "bioForget"}, {"username", "ann"}}, yes(true), {}},
      {"has after forget", {{"action", "bioHas"}, {"username", "Ann"}}, yes(false), {}},
      {"spaces are a name", {{"action", "bioSave"}, {"username", "   "}, {"password", "x"}}, yes(true), {}},
      {"reveal without copies", {{"action", "reveal"}, {"username", "ann"}}, none(), "unsupported"},
      {"case differs", {{"action", "bioSAVE"}, {"username", "ann"}}, none(), "unknown action"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = send(c.body);
    // The fakes answer at once here, so the single reply has already come when send() returns.
    EXPECT_EQ(r->count, 1);
    EXPECT_EQ(r->value, c.value);
    EXPECT_EQ(r->error, c.error);
  }
  EXPECT_EQ(s.secrets.items.size(), 1u);  // only the name of spaces is left
  EXPECT_EQ(s.secrets.items.count({"app.velmora.unlock", "   "}), 1u);
}

TEST_F(Dispatcher, ALongBase64PasswordThatTravelledAsBytesIsStoredAsItsText) {
  // The bytes 70 77 ff encode to "cHf/", the text the store must hold. The user name arrives as
  // bytes too: "ann" encodes to "YW5u" and is then lower-cased like other names, which gives the
  // key "yw5u".
  const auto bytes = nlohmann::json::binary({'p', 'w', 0xff});
  EXPECT_EQ(
      send(
          {{"action", "bioSave"}, {"username", nlohmann::json::binary({'a', 'n', 'n'})}, {"password", bytes}})
          ->value,
      yes(true));
  EXPECT_EQ(s.secrets.items.at({"app.velmora.unlock", "yw5u"}).secret, "cHf/");
}

TEST_F(Dispatcher, NeedsUsableBiometryToStoreOrTestButNotToRemove) {
  send({{"action", "bioSave"}, {"username", "ann"}, {"password", "pw"}});
  // Biometry goes away after a password was stored, which leaves an item that can no longer be
  // tested for or replaced, only removed.
  s.biometry.value.reset();
  // Taken after the save, so that only a query made by the next message could change it.
  const int lookups = s.secrets.lookups;
  EXPECT_EQ(send({{"action", "bioHas"}, {"username", "ann"}})->value, yes(false));
  EXPECT_EQ(s.secrets.lookups, lookups);  // no store query at all
  EXPECT_EQ(send({{"action", "bioSave"}, {"username", "ann"}, {"password", "new"}})->value, yes(false));
  EXPECT_EQ(s.secrets.items.at({"app.velmora.unlock", "ann"}).secret, "pw");  // left as it was
  EXPECT_EQ(send({{"action", "bioForget"}, {"username", "ann"}})->value, yes(true));
  EXPECT_TRUE(s.secrets.items.empty());
}

TEST_F(Dispatcher, SavingTwiceKeepsOneItemAndAFailedReplacementLeavesNone) {
  send({{"action", "bioSave"}, {"username", "Ann"}, {"password", "first"}});
  send({{"action", "bioSave"}, {"username", "ann"}, {"password", "second"}});
  ASSERT_EQ(s.secrets.items.size(), 1u);
  // This refers to the stored item itself, so it must not be used after the failing save below,
  // which removes that item.
  const auto& item = s.secrets.items.at({"app.velmora.unlock", "ann"});
  EXPECT_EQ(item.secret, "second");
  EXPECT_EQ(item.label, "Velmora unlock (ann)");
  s.secrets.failAdd = true;
  // The failure is reported, and the look-up after it shows that "second" is gone as well, so an
  // outdated password does not remain under the name.
  EXPECT_EQ(send({{"action", "bioSave"}, {"username", "ann"}, {"password", "third"}})->value, yes(false));
  EXPECT_EQ(send({{"action", "bioHas"}, {"username", "ann"}})->value, yes(false));
}

TEST_F(Dispatcher, MessagesForOneUserAreAnsweredInTheOrderSentWhateverTheStoreTakes) {
  // From here the store keeps its callbacks until answerAll, so calls pile up as they would with a
  // slow store.
  s.secrets.deferred = true;
  std::vector<std::string> answered;
  // The replies are logged by name in the order they arrive, which is what this test compares. The
  // log is captured by reference and has to outlive the callbacks.
  auto sendNamed = [&](const char* name, const nlohmann::json& body) {
    Server::handle(body, Url::parse("http://127.0.0.1:8080/app"), s.context(),
                   [&answered, name](Server::ReplyValue v, std::optional<std::string>) {
                     answered.push_back(std::string(name) + "=" + testing::PrintToString(v));
                   });
  };
  // Three spellings of Ann are used on purpose: the calls must queue by the lower-cased name, not
  // by the text sent.
  sendNamed("save", {{"action", "bioSave"}, {"username", "Ann"}, {"password", "pw"}});
  sendNamed("has", {{"action", "bioHas"}, {"username", "ann"}});
  sendNamed("forget", {{"action", "bioForget"}, {"username", "ANN"}});
  sendNamed("has again", {{"action", "bioHas"}, {"username", "Ann"}});
  sendNamed("save again", {{"action", "bioSave"}, {"username", "ann"}, {"password", "pw2"}});
  sendNamed("bob", {{"action", "bioHas"}, {"username", "bob"}});
  // Ann's first call and Bob's, which waits for no one else's.
  EXPECT_EQ(s.secrets.waiting.size(), 2u);
  // One call brings out all six replies, so it also has to answer the requests that queued calls
  // make while it runs.
  s.secrets.answerAll();
  // Bob comes first although he was sent last. Ann's five follow in the order sent, and their
  // values depend on it: the first look-up finds the save, the second comes after the forget and
  // finds nothing.
  const std::vector<std::string> expected = {
      "bob=" + testing::PrintToString(yes(false)),       "save=" + testing::PrintToString(yes(true)),
      "has=" + testing::PrintToString(yes(true)),        "forget=" + testing::PrintToString(yes(true)),
      "has again=" + testing::PrintToString(yes(false)), "save again=" + testing::PrintToString(yes(true)),
  };
  EXPECT_EQ(answered, expected);
  ASSERT_EQ(s.secrets.items.size(), 1u);
  EXPECT_EQ(s.secrets.items.at({"app.velmora.unlock", "ann"}).secret, "pw2");

  // Idle again: a new call goes straight to the store.
  sendNamed("has last", {{"action", "bioHas"}, {"username", "ANN"}});
  // Only this request is waiting, so the finished queue has left nothing behind that would hold up
  // a new call.
  EXPECT_EQ(s.secrets.waiting.size(), 1u);
  s.secrets.answerAll();
  EXPECT_EQ(answered.back(), "has last=" + testing::PrintToString(yes(true)));
}

TEST_F(Dispatcher, ABiometryReadingAnsweredLaterKeepsOneUsersCallsInOrder) {
  // The question whether biometry is there now waits too, so a save can be held up before it
  // reaches the store.
  s.biometry.deferKind = true;
  auto saved = send({{"action", "bioSave"}, {"username", "Ann"}, {"password", "pw"}});
  auto forgot = send({{"action", "bioForget"}, {"username", "ann"}});
  auto other = send({{"action", "bioHas"}, {"username", "bob"}});
  // The forget waits for the save's turn; Bob's look-up waits only for its own reading.
  EXPECT_EQ(saved->count + forgot->count + other->count, 0);
  // Only the save and Bob's look-up have asked, in that order, so index 0 is the save's reading
  // and index 1 is Bob's.
  ASSERT_EQ(s.biometry.kindAsked.size(), 2u);
  // No kind means no usable biometry, so Bob gets false. That must not release Ann's forget, which
  // belongs to another queue.
  s.biometry.kindAsked[1](std::nullopt);
  EXPECT_EQ(other->count, 1);
  EXPECT_EQ(other->value, yes(false));
  EXPECT_EQ(forgot->count, 0);

  // One answer finishes both of Ann's calls: the save stores and replies, then the forget gets its
  // turn and removes the item.
  s.biometry.kindAsked[0]("Touch ID");
  EXPECT_EQ(saved->count, 1);
  EXPECT_EQ(saved->value, yes(true));
  EXPECT_EQ(forgot->count, 1);
  EXPECT_EQ(forgot->value, yes(true));
  EXPECT_TRUE(s.secrets.items.empty());  // saved, then forgotten

  auto absent = send({{"action", "bioSave"}, {"username", "ann"}, {"password", "pw"}});
  // The list keeps the answered readings, so this third one is at index 2. It also shows that the
  // forget asked for none.
  s.biometry.kindAsked.at(2)("Optic ID");  // not a kind the page is told of
  EXPECT_EQ(absent->value, yes(false));
  EXPECT_TRUE(s.secrets.items.empty());
}

TEST_F(Dispatcher, UnlockRepliesLaterOnceWithThePasswordOnlyAfterAMatch) {
  send({{"action", "bioSave"}, {"username", "Åsa"}, {"password", "pässwörd ✓"}});
  // Saved as "Åsa" and asked for as "ÅSA" and "åsa": both must lead to the same item.
  auto matched = send({{"action", "bioUnlock"}, {"username", "ÅSA"}});
  auto refused = send({{"action", "bioUnlock"}, {"username", "åsa"}});
  auto unknown = send({{"action", "bioUnlock"}, {"username", "nobody"}});
  EXPECT_EQ(matched->count + refused->count + unknown->count, 0);  // waiting for the finger
  // The unknown user has a check pending too, so the finger is asked for without first reporting
  // that nothing is stored. The entries stand in the order sent.
  ASSERT_EQ(s.biometry.pending.size(), 3u);
  EXPECT_EQ(s.biometry.asked[0], (std::pair<std::string, std::string>{"unlock your notes", "Use Password"}));

  // The checks are answered out of order, the second one first, to show that each answer reaches
  // the call it belongs to.
  const int reads = s.secrets.reads;
  s.biometry.pending[1](false);  // cancelled, or no match
  EXPECT_EQ(refused->count, 1);
  EXPECT_EQ(refused->value, none());
  EXPECT_EQ(s.secrets.reads, reads);  // never read without a match

  s.biometry.pending[0](true);
  EXPECT_EQ(matched->count, 1);
  EXPECT_EQ(matched->value, text("pässwörd ✓"));
  EXPECT_EQ(matched->error, std::nullopt);

  // A match alone is not enough: with no item under the name the reply is empty and no password is
  // given.
  s.biometry.pending[2](true);
  EXPECT_EQ(unknown->count, 1);
  EXPECT_EQ(unknown->value, none());
}

TEST_F(Dispatcher, StoredBytesAreGivenBackOnlyWhenTheyAreUtf8) {
  using namespace std::string_literals;
  // The s suffix keeps the characters after a NUL, which a plain literal would lose on its way
  // into a string. The check must run over the whole length: in the second row the broken byte
  // comes only after the NUL.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"\xff\xfe"s, std::nullopt},
      {"ok\0\xc3"s, std::nullopt},    // broken sequence after a NUL
      {"\xc3\0\xa9"s, std::nullopt},  // a NUL splitting one sequence
      {"a\0b"s, "a\0b"s},
      {"\0"s, "\0"s},
      {"é\0\0ü\0"s, "é\0\0ü\0"s},
      {""s, ""s},
  };
  for (const auto& [stored, expected] : cases) {
    // Written straight into the store, replacing the last round's item, so that bytes can be tried
    // which are not valid text.
    s.secrets.items[{"app.velmora.unlock", "ann"}] = {"Velmora unlock (ann)", stored};
    // Emptied so that index 0 below is this round's check and not an answered one.
    s.biometry.pending.clear();
    auto r = send({{"action", "bioUnlock"}, {"username", "ann"}});
    s.biometry.pending.at(0)(true);
    EXPECT_EQ(r->count, 1);
    EXPECT_EQ(r->value, expected ? Server::ReplyValue(*expected) : none()) << testing::PrintToString(stored);
  }
}

TEST_F(Dispatcher, RevealHandsOverTheWholeMessageAndAnswersItsResult) {
  nlohmann::json seen;
  // Keeps the message and answers true only if it has files, so the two sends below must give
  // different results if the callback's answer is what reaches the page.
  auto reveal = [&](const nlohmann::json& m, std::function<void(bool)> done) {
    seen = m;
    done(m.contains("files"));
  };
  const nlohmann::json message = {{"action", "reveal"}, {"username", 7}, {"files", nlohmann::json::array()}};
  EXPECT_EQ(send(message, reveal)->value, yes(true));
  EXPECT_EQ(seen, message);  // "action" included, the user name not checked here
  EXPECT_EQ(send({{"action", "reveal"}}, reveal)->value, yes(false));
}

TEST_F(Dispatcher, AnUnlockWhoseDocumentsAreGoneEndsWithoutReadingThePassword) {
  // Saved while the store still answers at once; the loop makes it wait only for its second case.
  send({{"action", "bioSave"}, {"username", "ann"}, {"password", "pw"}});
  struct Case {
    const char* name;
    bool matchFirst;  // the finger matched before the documents went
  };
  // In the first case the documents go while the finger check is open, in the second when the
  // match has led to a read whose answer is still held back.
  for (const Case& c :
       {Case{"gone while the finger is awaited", false}, Case{"gone as the store is read", true}}) {
    SCOPED_TRACE(c.name);
    s.biometry.pending.clear();
    s.secrets.deferred = c.matchFirst;
    auto asked = send({{"action", "bioUnlock"}, {"username", "ann"}});
    const int reads = s.secrets.reads, cancels = s.biometry.cancels;
    // The callback is taken out of the list before it is called and null is left in its place, so
    // the fake no longer holds the answered check.
    if (c.matchFirst) std::exchange(s.biometry.pending.at(0), nullptr)(true);  // the store's answer waits
    s.vault.documentsGone();
    EXPECT_EQ(s.biometry.cancels, cancels + 1);  // the check's dialog and reader let go
    s.secrets.deferred = false;
    // Releases the read held back in the second case. The password arrives after the documents
    // have gone, and the checks below show it is dropped.
    s.secrets.answerAll();
    // The message still gets its one reply, without a password, so the caller is not left waiting.
    EXPECT_EQ(asked->count, 1);
    EXPECT_EQ(asked->value, none());
    // Only here can the count show anything, because in the second case the read was asked for
    // before the documents went.
    if (!c.matchFirst) {
      EXPECT_EQ(s.secrets.reads, reads);  // never asked
    }
  }
  // A later document's unlock is its own.
  s.biometry.pending.clear();
  // The item is still stored and the earlier end does not carry over: a new check and a match give
  // the password again.
  auto later = send({{"action", "bioUnlock"}, {"username", "ann"}});
  s.biometry.pending.at(0)(true);
  EXPECT_EQ(later->value, text("pw"));
}
