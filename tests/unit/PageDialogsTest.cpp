/*
 * Checks when a page's dialog is asked, asked with an offer to stop the rest, or answered without
 * being shown, and when a page may print. PageDialogs::Run holds the state: next() says how to
 * treat a dialog, answered() takes in the reply, and userInput(), loaded() and closing() change
 * what later calls get. The longer sequences go through play(), which keeps one Run for all its
 * steps; the other tests make a fresh Run for each case or look at the buttons Panels lays out.
 */
#include <gtest/gtest.h>

#include "shell/PageDialogs.hpp"

using namespace velmora;
using PageDialogs::Show;
using Then = PageDialogs::Run::Then;
using Panels::Kind;

namespace {

// One step of a page's life and, for a dialog, what the rule says of it.
struct Step {
  enum What { Input, Load, Dialog, Answer, AnswerStop, Closing, Stayed } what;
  // The answer steps below leave this out, so their reply is reported as an Alert's even when the
  // dialog before was a Confirm.
  Kind kind = Kind::Alert;
  Show expected = Show::Ask;
};

void play(const std::vector<Step>& steps) {
  PageDialogs::Run run;
  int64_t now = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const Step& s = steps[i];
    switch (s.what) {
      case Step::Input:
        // The clock moves only here, and before the call, so inputs come at 10, 20 and so on.
        run.userInput(now += 10);
        break;
      case Step::Load:
        run.loaded();
        break;
      case Step::Dialog:
        EXPECT_EQ(run.next(s.kind), s.expected);
        break;
      case Step::Answer:
      case Step::AnswerStop:
        EXPECT_EQ(run.answered(s.kind, true, s.what == Step::AnswerStop), Then::GoOn);
        break;
      case Step::Closing:
        run.closing(true);
        break;
      case Step::Stayed:
        // Not confirming BeforeUnload means staying. The Run stops closing as well: in the
        // quitting case, the alert after this step is asked again.
        EXPECT_EQ(run.answered(Kind::BeforeUnload, false, false), Then::CallOffQuit);
        break;
    }
  }
}

}  // namespace

// A dialog is in a row when another was answered with no input or load since; that is why the
// second alert brings the offer and one after a click does not. A stop, once chosen, outlasts
// input and ends only at a load.
TEST(PageDialogs, ADialogInARowOffersToStopTheRestUntilTheNextLoad) {
  using S = Step;
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"each after a click",
       {{S::Input},
        {S::Dialog, Kind::Alert, Show::Ask},
        {S::Answer},
        {S::Input},
        {S::Dialog, Kind::Confirm, Show::Ask},
        {S::Answer}}},
      {"a script's second alert",
       {{S::Dialog, Kind::Alert, Show::Ask},
        {S::Answer},
        {S::Dialog, Kind::Alert, Show::AskOfferingStop},
        {S::Answer},
        {S::Dialog, Kind::Confirm, Show::AskOfferingStop}}},
      {"stopped: every dialog answered at once until the next load",
       {{S::Dialog, Kind::Alert, Show::Ask},
        {S::Answer},
        {S::Dialog, Kind::Alert, Show::AskOfferingStop},
        {S::AnswerStop},
        {S::Dialog, Kind::Alert, Show::AnswerAtOnce},
        {S::Input},
        {S::Dialog, Kind::Confirm, Show::AnswerAtOnce},
        {S::Dialog, Kind::BeforeUnload, Show::AnswerAtOnce},
        {S::Load},
        {S::Dialog, Kind::Alert, Show::Ask}}},
      {"a load starts the count afresh",
       {{S::Dialog, Kind::Alert, Show::Ask}, {S::Answer}, {S::Load}, {S::Dialog, Kind::Alert, Show::Ask}}},
      {"leaving is never offered a stop",
       {{S::Dialog, Kind::Alert, Show::Ask}, {S::Answer}, {S::Dialog, Kind::BeforeUnload, Show::Ask}}},
      {"a prompt has no dialog", {{S::Dialog, Kind::Prompt, Show::AnswerAtOnce}}},
      {"quitting: only leave this page is asked",
       {{S::Closing},
        {S::Dialog, Kind::Alert, Show::AnswerAtOnce},
        {S::Dialog, Kind::Confirm, Show::AnswerAtOnce},
        {S::Dialog, Kind::BeforeUnload, Show::Ask},
        {S::Stayed},
        {S::Input},
        {S::Dialog, Kind::Alert, Show::Ask}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    play(c.steps);
  }
}

TEST(PageDialogs, OnlyStayingOnThePageCallsAQuitOff) {
  struct Case {
    const char* name;
    bool quitting;
    Kind kind;
    bool confirmed, stop;
    Then then;
    // Tells whether the Run still takes the page to be closing: AnswerAtOnce while it does.
    // Otherwise it is AskOfferingStop, as the reply just given counts as a dialog with no input
    // since.
    Show nextAlert;  // what the page's next alert gets
  };
  const Case cases[] = {
      {"stay", true, Kind::BeforeUnload, false, false, Then::CallOffQuit, Show::AskOfferingStop},
      {"leave: the page closes", true, Kind::BeforeUnload, true, false, Then::GoOn, Show::AnswerAtOnce},
      {"a confirm cancelled", true, Kind::Confirm, false, false, Then::GoOn, Show::AnswerAtOnce},
      {"a confirm", true, Kind::Confirm, true, false, Then::GoOn, Show::AnswerAtOnce},
      {"an alert", true, Kind::Alert, true, false, Then::GoOn, Show::AnswerAtOnce},
      {"an alert, the rest stopped", true, Kind::Alert, true, true, Then::GoOn, Show::AnswerAtOnce},
      // The page's own navigation asks too; staying then ends no quit, and is told all the same.
      {"stay, no quit", false, Kind::BeforeUnload, false, false, Then::CallOffQuit, Show::AskOfferingStop},
      {"leave, no quit", false, Kind::BeforeUnload, true, false, Then::GoOn, Show::AskOfferingStop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageDialogs::Run run;
    run.closing(c.quitting);
    EXPECT_EQ(run.answered(c.kind, c.confirmed, c.stop), c.then);
    EXPECT_EQ(run.next(Kind::Alert), c.nextAlert);
  }
}

// The result is the reply given in the user's place: false cancels, while true for BeforeUnload
// lets the page be left instead of holding it open unseen.
TEST(PageDialogs, AnsweredAtOnceIsCancelledButLeavingIsLetThrough) {
  EXPECT_FALSE(PageDialogs::answerAtOnce(Kind::Alert));
  EXPECT_FALSE(PageDialogs::answerAtOnce(Kind::Confirm));
  EXPECT_FALSE(PageDialogs::answerAtOnce(Kind::Prompt));
  EXPECT_TRUE(PageDialogs::answerAtOnce(Kind::BeforeUnload));
}

// A press allows one print, which stops a loop: after the press at 100, the print at 200 passes
// and those at 300 and 400 do not. The limit is inclusive, so a print exactly `within` after the
// press still passes.
TEST(PageDialogs, PrintOncePerPressAndOnlyRightAfterIt) {
  // Taken from Run so that the two edge cases follow the limit if it changes; the cases with fixed
  // times need it to be at least 100.
  constexpr int64_t within = PageDialogs::Run::printWithinMicroseconds;
  struct Case {
    const char* name;
    std::vector<std::pair<char, int64_t>> steps;  // 'i' input, 'p' print, at a time
    std::vector<bool> printed;                    // one a 'p'
  };
  const Case cases[] = {
      {"no press", {{'p', 5}, {'p', 10}}, {false, false}},
      {"a press, then a loop", {{'i', 100}, {'p', 200}, {'p', 300}, {'p', 400}}, {true, false, false}},
      {"each press its own", {{'i', 100}, {'p', 200}, {'i', 300}, {'p', 400}}, {true, true}},
      {"too long after the press", {{'i', 100}, {'p', 100 + within + 1}}, {false}},
      {"just in time", {{'i', 100}, {'p', 100 + within}}, {true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageDialogs::Run run;
    std::vector<bool> printed;
    for (const auto& [what, at] : c.steps) {
      if (what == 'i')
        run.userInput(at);
      else
        printed.push_back(run.mayPrint(at));
    }
    EXPECT_EQ(printed, c.printed);
  }
}

// The stop button goes in front and moves the others up by one, so the default and cancel indexes
// must move with them. Comparing the buttons they point at, not the numbers, checks just that.
TEST(PageDialogs, TheStopOfferComesFirstAndAnswersCancelled) {
  for (Kind kind : {Kind::Alert, Kind::Confirm}) {
    SCOPED_TRACE(int(kind));
    const auto plain = *Panels::dialogFor(kind, "text");
    const auto offered = Panels::offeringStop(plain);
    // An ASSERT, because the lines below index into the buttons and must not run on a list of the
    // wrong size.
    ASSERT_EQ(offered.buttons.size(), plain.buttons.size() + 1);
    EXPECT_EQ(offered.buttons[0].response, Panels::stopResponse);
    EXPECT_EQ(offered.buttons[offered.defaultButton], plain.buttons[plain.defaultButton]);
    EXPECT_EQ(offered.buttons[offered.cancelButton], plain.buttons[plain.cancelButton]);
    // Choosing to stop counts as not confirming, so a Confirm stopped this way does not tell the
    // page yes.
    EXPECT_FALSE(Panels::confirmed(offered, Panels::buttonFor(offered, Panels::stopResponse)));
  }
}
