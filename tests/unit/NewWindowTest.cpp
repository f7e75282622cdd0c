/*
 * Checks how a link that asks for a new window is probed by the shell before it is saved or handed
 * to the browser. The first test covers which addresses and methods get a probe at all. The second
 * drives one probe per case through a sequence of navigations, responses and failures and compares
 * every answer. The same origin settings go to the probe's creation and to each later navigation,
 * because a redirect is judged against the origin again.
 */
#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "Fakes.hpp"
#include "shell/NewWindow.hpp"

// GCC 12 warns wrongly about the optional strings of the case tables below.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

using namespace velmora;
using Step = NewWindow::Step;
using Answer = NewWindow::Answer;

namespace {

const std::optional<std::string> none;

// Sets the origin alone; whatever else the settings hold stays as a new FakeDefaults has it.
test::FakeDefaults origin(const char* url) {
  test::FakeDefaults d;
  d.strings["origin"] = url;
  return d;
}

}  // namespace

// Only an own page asked for by GET is requested by the shell; everything
// else takes the new-window rule without a request.
TEST(NewWindow, OnlyOwnPagesByGetAreAskedFor) {
  struct Case {
    const char* name;
    const char* origin;
    std::optional<std::string> url;
    const char* method;
    std::optional<std::string> probed;  // the address the probe asks for, or none
  };
  const char* http = "http://127.0.0.1:8080";
  const Case cases[] = {
      {"own export", http, "http://127.0.0.1:8080/export?id=3", "GET", "http://127.0.0.1:8080/export?id=3"},
      {"own page, other spelling", http, "HTTP://127.0.0.1:8080/notes", "GET", "HTTP://127.0.0.1:8080/notes"},
      {"own https form of an http origin", http, "https://127.0.0.1:8080/x", "GET",
       "https://127.0.0.1:8080/x"},
      {"own form posted", http, "http://127.0.0.1:8080/export", "POST", none},
      {"own site root", http, "http://127.0.0.1:8080/", "GET", none},
      {"own privacy page", http, "http://127.0.0.1:8080/privacy?x=1", "GET", none},
      {"another port", http, "http://127.0.0.1:8081/export", "GET", none},
      {"another host", http, "http://localhost:8080/export", "GET", none},
      {"http under an https origin", "https://notes.example", "http://notes.example/export", "GET", none},
      {"https origin's own", "https://notes.example", "https://notes.example/export", "GET",
       "https://notes.example/export"},
      {"own blob", http, "blob:http://127.0.0.1:8080/1b2c", "GET", none},
      {"data", http, "data:text/plain,hi", "GET", none},
      {"mailto", http, "mailto:a@b.c", "GET", none},
      {"no address", http, none, "GET", none},
      {"unparseable", http, "http://[::1", "GET", none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto settings = origin(c.origin);
    const auto probe = NewWindow::probe(c.url, c.method, settings);
    // Has to be an assertion that ends the test, since the expected address is dereferenced below
    // whenever a probe exists.
    ASSERT_EQ(probe.has_value(), c.probed.has_value());
    if (probe) {
      EXPECT_EQ(probe->url(), *c.probed);
      EXPECT_FALSE(probe->settled());
    }
  }
}

// What the hidden view does at each step, from its first navigation on:
// saved, handed to the browser, or stopped, and nothing after that.
TEST(NewWindow, StepsEndInOneDecision) {
  struct Navigation {
    std::string url;
  };
  struct Response {
    bool attachment;
  };
  // Carries no data, as failed() takes no argument.
  struct Failure {};
  using Event = std::variant<Navigation, Response, Failure>;
  struct Case {
    const char* name;
    std::vector<Event> events;
    std::vector<Answer> answers;
  };
  const std::string asked = "http://127.0.0.1:8080/export?id=3";
  const Answer load{Step::Load, none}, download{Step::Download, none}, stop{Step::Stop, none};
  // The address first asked for, even after an own redirect: the case that ends at the site root
  // still expects /export?id=3 here.
  const Answer browser{Step::Stop, asked};
  // In "redirect out of the origin", the asked address gives Load, files.example gives Stop with
  // that address to open, and the attachment response after it gives a bare Stop, so nothing is
  // saved or opened twice.
  const Case cases[] = {
      {"attachment", {Navigation{asked}, Response{true}}, {load, download}},
      {"page", {Navigation{asked}, Response{false}}, {load, browser}},
      {"own redirect, then attachment",
       {Navigation{asked}, Navigation{"http://127.0.0.1:8080/files/3.zip"}, Response{true}},
       {load, load, download}},
      {"own redirect to the site root, a page",
       {Navigation{asked}, Navigation{"http://127.0.0.1:8080/"}, Response{false}},
       {load, load, browser}},
      {"redirect out of the origin",
       {Navigation{asked}, Navigation{"https://files.example/3.zip?sig=x"}, Response{true}},
       {load, {Step::Stop, "https://files.example/3.zip?sig=x"}, stop}},
      {"redirect to another port",
       {Navigation{asked}, Navigation{"http://127.0.0.1:9/x"}},
       {load, {Step::Stop, "http://127.0.0.1:9/x"}}},
      {"redirect to another scheme",
       {Navigation{asked}, Navigation{"ssh://host"}, Failure{}},
       {load, stop, stop}},
      {"unparseable redirect", {Navigation{asked}, Navigation{"http://[::1"}}, {load, stop}},
      {"failed before a response", {Navigation{asked}, Failure{}}, {load, browser}},
      {"failed at once", {Failure{}, Navigation{asked}}, {browser, stop}},
      {"the stop's own failure after a page",
       {Navigation{asked}, Response{false}, Failure{}},
       {load, browser, stop}},
      {"the download's own failure", {Navigation{asked}, Response{true}, Failure{}}, {load, download, stop}},
      {"a second response", {Navigation{asked}, Response{true}, Response{true}}, {load, download, stop}},
  };
  const auto settings = origin("http://127.0.0.1:8080");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new probe, because one that has settled answers a bare Stop to whatever
    // follows.
    auto probe = NewWindow::probe(asked, "GET", settings);
    ASSERT_TRUE(probe);
    // The loop indexes the answers by the event's position, so a shorter answer list would be read
    // past its end.
    ASSERT_EQ(c.events.size(), c.answers.size());
    for (size_t i = 0; i < c.events.size(); ++i) {
      SCOPED_TRACE(i);
      const Answer got = std::visit(
          [&](const auto& e) -> Answer {
            using E = std::decay_t<decltype(e)>;
            // The last branch takes whatever is neither of the first two, so a new event type
            // would silently count as a failure unless it gets its own branch.
            if constexpr (std::is_same_v<E, Navigation>)
              return probe->navigation(e.url, settings);
            else if constexpr (std::is_same_v<E, Response>)
              return probe->response(e.attachment);
            else
              return probe->failed();
          },
          c.events[i]);
      EXPECT_EQ(got.step, c.answers[i].step);
      EXPECT_EQ(got.openExternally, c.answers[i].openExternally);
    }
    // Load is the one answer that leaves the probe open.
    EXPECT_EQ(probe->settled(), c.answers.back().step != Step::Load);
  }
}
