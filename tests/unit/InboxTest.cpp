#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>

#include "Fakes.hpp"
#include "bridge/Inbox.hpp"

using namespace velmora;
using velmora::test::Services;

namespace {

const Server::Sender sender{"http://127.0.0.1:8080/app", "http://127.0.0.1:8080"};

// Offloaded jobs wait here until the test lets them run; `done` then runs as the main loop would.
struct Worker {
  std::vector<std::pair<std::function<void()>, std::function<void()>>> pending;
  int offloaded = 0;
  Server::Inbox::Offload offload() {
    return [this](std::function<void()> job, std::function<void()> done) {
      ++offloaded;
      pending.emplace_back(std::move(job), std::move(done));
    };
  }
  void finishOne() {
    auto [job, done] = std::move(pending.front());
    pending.erase(pending.begin());
    job();
    done();
  }
};

// How many files made by attach() this process holds open.
int openAttachments() {
  int count = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(fd.path(), error).string().find("test-attachments") !=
        std::string::npos)
      ++count;
  }
  return count;
}

// A reveal whose text is at least `size` long; the reveal function records its "select".
std::string reveal(const std::string& name, size_t size) {
  nlohmann::json body = {{"action", "reveal"}, {"select", name}, {"pad", std::string(size, 'x')}};
  return body.dump();
}

}  // namespace

TEST(Inbox, AnswersInArrivalOrderAndParsesOnlyLargeTextsAway) {
  struct Case {
    const char* sizes;              // one letter per message: s small, L large
    std::vector<int> offloadsSeen;  // offloads after receiving all, then after each job
    std::vector<std::string> answeredSeen;
  };
  const Case cases[] = {
      // A large message's body is also freed away, by one more job once it is answered.
      {"sss", {0}, {"012"}},
      {"Ls", {1, 2, 2}, {"", "01", "01"}},
      {"sLsLs", {1, 3, 3, 4, 4}, {"0", "012", "012", "01234", "01234"}},
      {"LL", {1, 3, 3, 4, 4}, {"", "0", "0", "01", "01"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sizes);
    Services s;
    s.defaults.strings["origin"] = "http://127.0.0.1:8080";
    Worker worker;
    std::string revealed, answered;
    Server::Inbox inbox(worker.offload(),
                        s.context([&](const nlohmann::json& m, std::function<void(bool)> done) {
                          revealed += m["select"].get<std::string>();
                          done(true);
                        }));
    std::vector<std::string> texts;
    for (const char* k = c.sizes; *k; ++k)
      texts.push_back(reveal(std::to_string(texts.size()), *k == 'L' ? Server::Inbox::largeAt : 0));
    for (size_t i = 0; i < texts.size(); ++i)
      inbox.receive(sender, texts[i], [&answered, i](Server::WireReply r) {
        EXPECT_EQ(r, (Server::WireReply{true, "true"}));
        answered += std::to_string(i);
      });
    std::vector<int> offloads{worker.offloaded};
    std::vector<std::string> seen{answered};
    while (!worker.pending.empty()) {
      worker.finishOne();
      offloads.push_back(worker.offloaded);
      seen.push_back(answered);
    }
    EXPECT_EQ(offloads, c.offloadsSeen);
    EXPECT_EQ(seen, c.answeredSeen);
    EXPECT_EQ(revealed, answered);  // what a message does happens in its turn too
  }
}

TEST(Inbox, ALargeTextThatIsNoJsonIsRefusedAndAClosedInboxIsNotResumed) {
  Services s;
  s.defaults.strings["origin"] = "http://127.0.0.1:8080";
  Worker worker;
  std::vector<Server::WireReply> got;
  const std::string garbage(Server::Inbox::largeAt, '{');
  {
    Server::Inbox inbox(worker.offload(), s.context());
    inbox.receive(sender, garbage, [&](Server::WireReply r) { got.push_back(r); });
    worker.finishOne();
    ASSERT_EQ(got, (std::vector<Server::WireReply>{{false, "refused"}}));
    inbox.receive(sender, garbage, [&](Server::WireReply r) { got.push_back(r); });
  }
  worker.finishOne();  // the job still runs; nothing is answered from a closed inbox
  EXPECT_EQ(got.size(), 1u);
}

TEST(Inbox, AnUntrustedSenderIsRefusedAtOnceWithoutReadingItsText) {
  Services s;
  s.defaults.strings["origin"] = "http://127.0.0.1:8080";
  Worker worker;
  int revealed = 0;
  std::vector<std::string> order;
  Server::Inbox inbox(worker.offload(), s.context([&](const nlohmann::json&, std::function<void(bool)> done) {
    done(++revealed > 0);
  }));
  const std::string large = reveal("0", Server::Inbox::largeAt);
  inbox.receive(sender, large, [&](Server::WireReply) { order.push_back("own"); });
  // Queued behind the own large message, yet answered first, and never parsed away.
  for (const Server::Sender& foreign : {Server::Sender{"http://localhost:8080/app", "http://localhost:8080"},
                                        Server::Sender{"http://127.0.0.1:8080/app", "null"}})
    inbox.receive(foreign, large, [&](Server::WireReply r) {
      EXPECT_EQ(r, (Server::WireReply{false, "refused"}));
      order.push_back("foreign");
    });
  EXPECT_EQ(worker.offloaded, 1);
  EXPECT_EQ(order, (std::vector<std::string>{"foreign", "foreign"}));
  worker.finishOne();
  EXPECT_EQ(order, (std::vector<std::string>{"foreign", "foreign", "own"}));
  EXPECT_EQ(revealed, 1);
}

TEST(Inbox, MessagesAfterARevealWaitUntilItIsDone) {
  Services s;
  s.defaults.strings["origin"] = "http://127.0.0.1:8080";
  Worker worker;
  std::vector<std::function<void(bool)>> revealing;
  std::vector<std::string> events;
  Server::Inbox inbox(worker.offload(),
                      s.context([&](const nlohmann::json& m, std::function<void(bool)> done) {
                        events.push_back("reveal " + m["select"].get<std::string>());
                        revealing.push_back(std::move(done));
                      }));
  const std::string first = reveal("a", 0), second = reveal("b", 0), other = R"({"action":"nothing"})";
  inbox.receive(sender, first, [&](Server::WireReply r) { events.push_back("answer a " + r.text); });
  inbox.receive(sender, other, [&](Server::WireReply r) { events.push_back("answer " + r.text); });
  inbox.receive(sender, second, [&](Server::WireReply r) { events.push_back("answer b " + r.text); });
  EXPECT_EQ(events, (std::vector<std::string>{"reveal a"}));
  revealing.at(0)(true);
  EXPECT_EQ(events,
            (std::vector<std::string>{"reveal a", "answer a true", "answer unknown action", "reveal b"}));
  revealing.at(1)(false);
  EXPECT_EQ(events.back(), "answer b false");
  EXPECT_EQ(worker.offloaded, 0);  // small texts without attachments are read in place
}

TEST(Inbox, AttachedStringsAreReadAwayAndAForeignSendersClosedUnread) {
  Services s;
  s.defaults.strings["origin"] = "http://127.0.0.1:8080";
  Worker worker;
  std::string data;
  Server::Inbox inbox(worker.offload(),
                      s.context([&](const nlohmann::json& m, std::function<void(bool)> done) {
                        data = m["files"][0]["data"].get<std::string>();
                        done(true);
                      }));
  const std::string text = R"({"action":"reveal","files":[{"path":"a","data":"\u00000"}]})";
  std::vector<Server::WireReply> got;
  Server::Attachments own = test::attach({{'t', "QUJD"}}), foreign = test::attach({{'t', "eHl6"}});
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(openAttachments(), 2);
  inbox.receive(sender, text, std::move(own), [&](Server::WireReply r) { got.push_back(r); });
  inbox.receive({"http://localhost:8080/app", "http://localhost:8080"}, text, std::move(foreign),
                [&](Server::WireReply r) { got.push_back(r); });
  ASSERT_EQ(got, (std::vector<Server::WireReply>{{false, "refused"}}));  // at once
  // The own message is read away from here; the foreign file is only closed, unread, away from
  // here too (freeing a large one takes time).
  EXPECT_EQ(worker.offloaded, 2);
  worker.finishOne();
  EXPECT_EQ(got.back(), (Server::WireReply{true, "true"}));
  EXPECT_EQ(data, "QUJD");
  EXPECT_EQ(openAttachments(), 1);
  worker.finishOne();
  EXPECT_EQ(openAttachments(), 0);
  EXPECT_EQ(got.size(), 2u);
}

TEST(Inbox, AFloodIsAnsweredAFewMillisecondsAtATimeInOrder) {
  Services s;
  s.defaults.strings["origin"] = "http://127.0.0.1:8080";
  Worker worker;
  // Every reading of the clock is a millisecond later: each message takes one.
  auto now = std::chrono::steady_clock::time_point{};
  std::vector<std::function<void()>> turns;
  Server::Inbox inbox(
      worker.offload(), s.context(), [&](std::function<void()> job) { turns.push_back(std::move(job)); },
      [&] { return now += std::chrono::milliseconds(1), now; });
  const std::string text = R"({"action":"nothing"})";
  std::string answered;
  for (int i = 0; i < 5; ++i)
    inbox.receive(sender, text, [&answered, i](Server::WireReply) { answered += std::to_string(i); });
  EXPECT_EQ(answered, "01");  // then the main loop's turn
  ASSERT_EQ(turns.size(), 1u);
  inbox.receive(sender, text, [&answered](Server::WireReply) { answered += "5"; });
  EXPECT_EQ(answered, "01");  // waits behind the others
  auto turn = std::move(turns.back());
  turns.clear();
  turn();
  EXPECT_EQ(answered, "0123");
  ASSERT_EQ(turns.size(), 1u);
  turn = std::move(turns.back());
  turns.clear();
  turn();
  EXPECT_EQ(answered, "012345");
  EXPECT_TRUE(turns.empty());  // nothing left, no turn asked for
  // A refusal never waits.
  inbox.receive({"http://localhost:8080/app", "http://localhost:8080"}, text,
                [&answered](Server::WireReply) { answered += "r"; });
  EXPECT_EQ(answered.back(), 'r');
}
