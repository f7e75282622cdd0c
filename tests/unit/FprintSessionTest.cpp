/*
 * Checks the fingerprint session and its queue as state machines with no reader or bus: an input
 * such as a reply or a status goes in, and an Out comes back with the next call, the calls to
 * undo, the dialog step and perhaps the answer. Session cases are sums of step lists, where a
 * shared prefix brings the check to a stage and the rest says what happens there. One runner plays
 * them and demands a single answer, at the last step. The queue cases run several checks by id
 * through one Queue and compare the orders it gives.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "vault/FprintSession.hpp"

namespace velmora::fprint {

// Readable failures: the calls and dialog steps by name.
const char* name(Call c) {
  // Without a default case a compiler can warn when a Call is added and not named here; a value
  // outside the list ends at the question mark below.
  switch (c) {
    case Call::None:
      return "None";
    case Call::Locate:
      return "Locate";
    case Call::Claim:
      return "Claim";
    case Call::VerifyStart:
      return "VerifyStart";
    case Call::VerifyStop:
      return "VerifyStop";
    case Call::Release:
      return "Release";
  }
  return "?";
}

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Out. Without it a failed comparison would print the bytes of the object. Parts with nothing set
// are left out: call(Call::Claim) prints as {call Claim}.
void PrintTo(const Out& out, std::ostream* os) {
  *os << "{call " << name(out.call);
  if (!out.undo.empty()) {
    *os << ", undo";
    for (Call c : out.undo) *os << " " << name(c);
  }
  // Indexed by the value of Dialog::Do, so the entries must follow the enum's order, and a new
  // value there needs an entry here.
  const char* dialogs[] = {"", "show", "hint", "close"};
  if (out.dialog.what != Dialog::Do::Nothing)
    *os << ", " << dialogs[int(out.dialog.what)] << " '" << out.dialog.text << "' '" << out.dialog.button
        << "' '" << out.dialog.hint << "'";
  // Tests whether an answer is there, not what it is, so false is printed as an answer too.
  if (out.answer) *os << ", answer " << (*out.answer ? "true" : "false");
  *os << "}";
}

// Puts the check's id before its Out, as in "#2 {call Locate}", so a failure in the queue tells
// which check an order was for.
void PrintTo(const Order& order, std::ostream* os) {
  *os << "#" << order.check << " ";
  PrintTo(order.out, os);
}

}  // namespace velmora::fprint

namespace {

using namespace velmora::fprint;

// The whole sentence expected for the reason "unlock your notes", which run() passes to the
// Session; the session puts the words about the reader before it. If the reason there changes,
// this must change with it.
const std::string prompt = "Touch the fingerprint reader to unlock your notes";
const std::string notRecognized = "Not recognized. Try again.";

// The pieces of an expected answer, put together with +.
Out nothing() { return {}; }
// A call whose reply the session then waits for, unlike those in undo, which the cases list
// together with the answer.
Out call(Call c) { return {.call = c}; }
Out undo(std::vector<Call> calls) { return {.undo = std::move(calls)}; }
// The button text has to match the one given to the Session. The hint is filled in when a status
// came before the dialog was up, and is empty otherwise.
Out show(std::string hint = {}) {
  return {.dialog = {Dialog::Do::Show, prompt, "Use Password", std::move(hint)}};
}
// The words go in the dialog's second field, the place that holds the prompt for Show.
Out hint(std::string text) { return {.dialog = {Dialog::Do::Hint, std::move(text)}}; }
Out close() { return {.dialog = {Dialog::Do::Close}}; }
// The answer is an optional, so false is a given answer and differs from having none yet.
Out answer(bool success) { return {.answer = success}; }

// Lays b over a: a field set in b replaces the one in a, and one left at its default changes
// nothing. So close() + call(Call::VerifyStop) both closes the dialog and makes the call. Lists in
// undo are replaced, not joined, so the pieces of a sum should each set a different field.
Out operator+(Out a, const Out& b) {
  if (b.call != Call::None) a.call = b.call;
  if (!b.undo.empty()) a.undo = b.undo;
  if (b.dialog.what != Dialog::Do::Nothing) a.dialog = b.dialog;
  if (b.answer) a.answer = b.answer;
  return a;
}

struct Step {
  Input input;
  Out expected;
};
using Steps = std::vector<Step>;

// Appends to a copy, since a is passed by value, so the shared prefixes below stay as they are and
// can begin many cases.
Steps operator+(Steps a, const Steps& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The flag says whether the status ends the attempt. "verify-no-match" with true leads to a
// VerifyStop, while the same word with false, as in ListeningHintsDoNotEndIt, only changes the
// hint.
const Input match = Input::status("verify-match", true);
const Input noMatch = Input::status("verify-no-match", true);

// The way to each stage of a check, each ending with the call then on its way
// (or, while verifying, none).
const Steps toClaiming = {{Input::located(true), call(Call::Claim)}};
// These lists are built from one another at program start, in the order they are written, so each
// must stand below the ones it uses, and below prompt, notRecognized and match.
const Steps toStarting = toClaiming + Steps{{Input::claimed(true), call(Call::VerifyStart)}};
// The dialog comes only with a successful reply to VerifyStart. A check that fails at Locate,
// Claim or the first start has shown none, which is why those cases expect no close().
const Steps toVerifying = toStarting + Steps{{Input::started(true), show()}};
// The match closes the dialog at once, but the answer still has to wait for the stop and the
// release.
const Steps toStoppingAfterMatch = toVerifying + Steps{{match, close() + call(Call::VerifyStop)}};
const Steps toReleasingAfterMatch = toStoppingAfterMatch + Steps{{Input::stopped(true), call(Call::Release)}};
// A wrong finger leaves the dialog open with a new hint, though the running verify must be stopped
// before another can start.
const Steps toStoppingForRetry = toVerifying + Steps{{noMatch, hint(notRecognized) + call(Call::VerifyStop)}};
// The claim is kept between attempts, so the stop leads straight to another VerifyStart with no
// Release or Claim in between.
const Steps toStartingAgain = toStoppingForRetry + Steps{{Input::stopped(true), call(Call::VerifyStart)}};
// No dialog step is expected here, because the dialog is still open from the first attempt.
const Steps toVerifyingAgain = toStartingAgain + Steps{{Input::started(true), nothing()}};

// Every input that might come late; none may do anything once the answer is out.
const std::vector<Input> everyInput = {Input::located(true),
                                       Input::located(false),
                                       Input::claimed(true),
                                       Input::claimed(false),
                                       Input::started(true),
                                       Input::started(false),
                                       Input::stopped(true),
                                       Input::released(true),
                                       match,
                                       noMatch,
                                       Input::status("verify-retry-scan", false),
                                       Input::vanished(),
                                       Input::cancelled(),
                                       Input::quit()};

// One row for the session runner. The name also becomes part of the test's name, and the steps
// must run up to the answer and no further.
struct Case {
  const char* name;
  Steps steps;  // after start(), which asks to locate the reader
};

// Gives GoogleTest the case's name to print as the parameter, in place of the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Plays one case on a fresh Session. It must return void, because the ASSERT macros leave the
// function with a plain return when they fail.
void run(const Case& c) {
  SCOPED_TRACE(c.name);
  Session session("unlock your notes", "Use Password");
  ASSERT_EQ(session.start(), call(Call::Locate));
  int answers = 0;
  for (size_t i = 0; i < c.steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    // Checked before each input, so the answer may come only with the last step; an earlier one
    // stops the case here.
    ASSERT_FALSE(session.finished()) << "answered before the end of the steps";
    const Out out = session.on(c.steps[i].input);
    EXPECT_EQ(out, c.steps[i].expected);
    // Adds 1 when an answer is present, whichever way it went; its value is part of the comparison
    // above.
    answers += out.answer.has_value();
  }
  EXPECT_EQ(answers, 1);
  EXPECT_TRUE(session.finished());
  // One finished session takes all of these in turn, so a state changed by one of them may also
  // show up in those after it.
  for (const Input& late : everyInput) EXPECT_EQ(session.on(late), nothing());
}

// Empty, because each case makes its own Session; the fixture only carries the Case and lets the
// instantiations below share one test body.
class FprintSession : public ::testing::TestWithParam<Case> {};
TEST_P(FprintSession, AnswersOnceAfterUndoingWhatItHolds) { run(GetParam()); }

// The ending for a check with its VerifyStop on the way. The session never sees success; it is the
// result that the steps before should have settled, so true after a match and false after a
// cancel.
Steps answeredAfterStop(bool success) {
  return {{Input::stopped(true), call(Call::Release)}, {Input::released(true), answer(success)}};
}

// A status may arrive before the reply to VerifyStart and is then held until that reply. In
// StatusBeforeVerifyStartRepliedIsKept the early match gives nothing, and started(true) leads
// straight to VerifyStop with no dialog shown at all. A status that comes before VerifyStart was
// called, or after its attempt has ended, is dropped. A failed stop or release does not take back
// a match already made.
const std::vector<Case> readerCases = {
    {"Match", toVerifying + Steps{{match, close() + call(Call::VerifyStop)}} + answeredAfterStop(true)},
    {"NoDevice", {{Input::located(false), answer(false)}}},
    {"ClaimRefusedHoldsNothing", toClaiming + Steps{{Input::claimed(false), answer(false)}}},
    {"VerifyStartFailsReleases", toStarting + Steps{{Input::started(false), call(Call::Release)},
                                                    {Input::released(true), answer(false)}}},
    {"ListeningHintsDoNotEndIt",
     toVerifying +
         Steps{{Input::status("verify-retry-scan", false),
                hint("The reader could not read your finger. Try again.")},
               {Input::status("verify-swipe-too-short", false), hint("The swipe was too short. Try again.")},
               {Input::status("verify-finger-not-centered", false),
                hint("Your finger was not centered on the reader. Try again.")},
               {Input::status("verify-remove-and-retry", false),
                hint("Lift your finger and touch the reader again.")},
               {Input::status("verify-no-match", false), hint(notRecognized)},
               {Input::status("verify-from-a-newer-fprintd", false), hint("Try again.")},
               {match, close() + call(Call::VerifyStop)}} +
         answeredAfterStop(true)},
    {"Disconnected",
     toVerifying + Steps{{Input::status("verify-disconnected", true), close() + call(Call::VerifyStop)}} +
         answeredAfterStop(false)},
    {"UnknownError",
     toVerifying + Steps{{Input::status("verify-unknown-error", true), close() + call(Call::VerifyStop)}} +
         answeredAfterStop(false)},
    {"UnfamiliarFinalStatus",
     toVerifying +
         Steps{{Input::status("verify-from-a-newer-fprintd", true), close() + call(Call::VerifyStop)}} +
         answeredAfterStop(false)},
    {"FailedStopAndReleaseStillAnswer",
     toStoppingAfterMatch +
         Steps{{Input::stopped(false), call(Call::Release)}, {Input::released(false), answer(true)}}},
    {"StatusBeforeVerifyStartRepliedIsKept",
     toStarting + Steps{{match, nothing()}, {Input::started(true), call(Call::VerifyStop)}} +
         answeredAfterStop(true)},
    {"HintBeforeTheDialogShowsInIt",
     toStarting +
         Steps{{Input::status("verify-retry-scan", false), nothing()},
               {Input::started(true), show("The reader could not read your finger. Try again.")},
               {match, close() + call(Call::VerifyStop)}} +
         answeredAfterStop(true)},
    {"StatusesOfNoAttemptAreIgnored", Steps{{match, nothing()},
                                            {Input::located(true), call(Call::Claim)},
                                            {match, nothing()},
                                            {Input::claimed(true), call(Call::VerifyStart)},
                                            {Input::started(true), show()}} +
                                          Steps{{noMatch, hint(notRecognized) + call(Call::VerifyStop)},
                                                {match, nothing()},
                                                {Input::stopped(true), call(Call::VerifyStart)},
                                                {Input::started(true), nothing()},
                                                {match, close() + call(Call::VerifyStop)}} +
                                          answeredAfterStop(true)},
    {"RepliesNotAwaitedChangeNothing", toVerifying +
                                           Steps{{Input::claimed(true), nothing()},
                                                 {Input::released(true), nothing()},
                                                 {Input::stopped(true), nothing()},
                                                 {match, close() + call(Call::VerifyStop)},
                                                 {Input::started(true), nothing()},
                                                 {Input::released(true), nothing()}} +
                                           answeredAfterStop(true)},
};
// The lambda puts the case's name at the end of the test's name in place of an index. GoogleTest
// accepts only letters, digits and underscores there, and each name just once within an
// instantiation.
INSTANTIATE_TEST_SUITE_P(Reader, FprintSession, ::testing::ValuesIn(readerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A wrong finger tries again, up to three attempts in all, each a new
// VerifyStart after the stop of the last.
const std::vector<Case> attemptCases = {
    {"NoMatchThenMatch",
     toVerifyingAgain + Steps{{match, close() + call(Call::VerifyStop)}} + answeredAfterStop(true)},
    {"TwoNoMatchesThenMatch", toVerifyingAgain +
                                  Steps{{noMatch, hint(notRecognized) + call(Call::VerifyStop)},
                                        {Input::stopped(true), call(Call::VerifyStart)},
                                        {Input::started(true), nothing()},
                                        {match, close() + call(Call::VerifyStop)}} +
                                  answeredAfterStop(true)},
    {"ThreeNoMatchesFail", toVerifyingAgain +
                               Steps{{noMatch, hint(notRecognized) + call(Call::VerifyStop)},
                                     {Input::stopped(true), call(Call::VerifyStart)},
                                     {Input::started(true), nothing()},
                                     {noMatch, close() + call(Call::VerifyStop)}} +
                               answeredAfterStop(false)},
    {"RetryScansAreNoAttempts", toVerifying +
                                    Steps{{Input::status("verify-retry-scan", false),
                                           hint("The reader could not read your finger. Try again.")},
                                          {noMatch, hint(notRecognized) + call(Call::VerifyStop)},
                                          {Input::stopped(true), call(Call::VerifyStart)},
                                          {Input::started(true), nothing()},
                                          {Input::status("verify-retry-scan", false),
                                           hint("The reader could not read your finger. Try again.")},
                                          {Input::status("verify-no-match", false), hint(notRecognized)},
                                          {noMatch, hint(notRecognized) + call(Call::VerifyStop)},
                                          {Input::stopped(true), call(Call::VerifyStart)},
                                          {Input::started(true), nothing()},
                                          {match, close() + call(Call::VerifyStop)}} +
                                    answeredAfterStop(true)},
    {"OtherFailureAfterANoMatchEndsIt",
     toVerifyingAgain +
         Steps{{Input::status("verify-disconnected", true), close() + call(Call::VerifyStop)}} +
         answeredAfterStop(false)},
    {"AgainRefusedReleases", toStartingAgain + Steps{{Input::started(false), close() + call(Call::Release)},
                                                     {Input::released(true), answer(false)}}},
    {"NoMatchBeforeTheFirstStartRepliedShowsAndTriesAgain",
     toStarting +
         Steps{{noMatch, nothing()},
               {Input::started(true), show(notRecognized) + call(Call::VerifyStop)},
               {Input::stopped(true), call(Call::VerifyStart)},
               {Input::started(true), nothing()},
               {match, close() + call(Call::VerifyStop)}} +
         answeredAfterStop(true)},
};
// Only a final no-match uses up an attempt. In ThreeNoMatchesFail the first two each give a hint
// and a new VerifyStart, while the third closes the dialog and leads to false.
// RetryScansAreNoAttempts has just two final ones among its hints, so the match after them still
// counts.
INSTANTIATE_TEST_SUITE_P(Attempts, FprintSession, ::testing::ValuesIn(attemptCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The user dismissing the dialog ends it at once; what is held is undone first.
const std::vector<Case> cancelCases = {
    {"WhileLocating", Steps{{Input::cancelled(), nothing()}, {Input::located(true), answer(false)}}},
    {"WhileClaiming", toClaiming + Steps{{Input::cancelled(), nothing()},
                                         {Input::claimed(true), call(Call::Release)},
                                         {Input::released(true), answer(false)}}},
    {"WhileStarting",
     toStarting + Steps{{Input::cancelled(), nothing()}, {Input::started(true), call(Call::VerifyStop)}} +
         answeredAfterStop(false)},
    {"WhileStartingThatFails", toStarting + Steps{{Input::cancelled(), nothing()},
                                                  {Input::started(false), call(Call::Release)},
                                                  {Input::released(true), answer(false)}}},
    {"WhileListening",
     toVerifying + Steps{{Input::cancelled(), close() + call(Call::VerifyStop)}} + answeredAfterStop(false)},
    {"AfterAMatchKeepsIt",
     toStoppingAfterMatch + Steps{{Input::cancelled(), nothing()}} + answeredAfterStop(true)},
    {"WhileReleasingKeepsTheMatch",
     toReleasingAfterMatch + Steps{{Input::cancelled(), nothing()}, {Input::released(true), answer(true)}}},
    {"WhileStoppingForAnotherAttempt",
     toStoppingForRetry + Steps{{Input::cancelled(), close()}} + answeredAfterStop(false)},
    {"WhileStartingAgain",
     toStartingAgain + Steps{{Input::cancelled(), close()}, {Input::started(true), call(Call::VerifyStop)}} +
         answeredAfterStop(false)},
    {"WhileListeningAgain", toVerifyingAgain + Steps{{Input::cancelled(), close() + call(Call::VerifyStop)}} +
                                answeredAfterStop(false)},
};
// A cancel makes no new call while one is under way: WhileClaiming gets nothing at first, and the
// Release follows once claimed(true) shows there is a claim to give back. A match already made
// wins over a later cancel, so AfterAMatchKeepsIt still answers true.
INSTANTIATE_TEST_SUITE_P(Cancel, FprintSession, ::testing::ValuesIn(cancelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// fprintd leaving the bus takes its claim with it: nothing is undone, and the
// answer waits only for the call on its way, whose reply is an error then.
const std::vector<Case> vanishCases = {
    {"WhileLocating", Steps{{Input::vanished(), nothing()}, {Input::located(false), answer(false)}}},
    {"WhileLocatingThatStillReplies",
     Steps{{Input::vanished(), nothing()}, {Input::located(true), answer(false)}}},
    {"WhileClaiming",
     toClaiming + Steps{{Input::vanished(), nothing()}, {Input::claimed(true), answer(false)}}},
    {"WhileStarting",
     toStarting + Steps{{Input::vanished(), nothing()}, {Input::started(true), answer(false)}}},
    {"WhileListening", toVerifying + Steps{{Input::vanished(), close() + answer(false)}}},
    {"AfterAMatchKeepsIt",
     toStoppingAfterMatch + Steps{{Input::vanished(), nothing()}, {Input::stopped(false), answer(true)}}},
    {"WhileReleasing",
     toReleasingAfterMatch + Steps{{Input::vanished(), nothing()}, {Input::released(false), answer(true)}}},
    {"WhileStoppingForAnotherAttempt",
     toStoppingForRetry + Steps{{Input::vanished(), close()}, {Input::stopped(false), answer(false)}}},
    {"WhileStartingAgain",
     toStartingAgain + Steps{{Input::vanished(), close()}, {Input::started(false), answer(false)}}},
    {"WhileListeningAgain", toVerifyingAgain + Steps{{Input::vanished(), close() + answer(false)}}},
};
// The prefix keeps these apart from the cancel and quit cases, which share names such as
// WhileClaiming. Where no call is under way, as in WhileListening, the answer comes together with
// the close.
INSTANTIATE_TEST_SUITE_P(Vanish, FprintSession, ::testing::ValuesIn(vanishCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The owner going away waits for no reply: what is held, or asked for by the
// call on its way, is undone at once, a running verify stopped before the
// release, and the answer is no.
const std::vector<Case> quitCases = {
    {"WhileLocating", Steps{{Input::quit(), answer(false)}}},
    {"WhileClaiming", toClaiming + Steps{{Input::quit(), undo({Call::Release}) + answer(false)}}},
    {"WhileStarting",
     toStarting + Steps{{Input::quit(), undo({Call::VerifyStop, Call::Release}) + answer(false)}}},
    {"WhileListening",
     toVerifying + Steps{{Input::quit(), close() + undo({Call::VerifyStop, Call::Release}) + answer(false)}}},
    {"WhileStoppingAfterAMatch",
     toStoppingAfterMatch + Steps{{Input::quit(), undo({Call::Release}) + answer(false)}}},
    {"WhileReleasing", toReleasingAfterMatch + Steps{{Input::quit(), answer(false)}}},
    {"WhileStoppingForAnotherAttempt",
     toStoppingForRetry + Steps{{Input::quit(), close() + undo({Call::Release}) + answer(false)}}},
    {"WhileStartingAgain",
     toStartingAgain +
         Steps{{Input::quit(), close() + undo({Call::VerifyStop, Call::Release}) + answer(false)}}},
    {"AfterFprintdLeft", toVerifying + Steps{{Input::status("verify-retry-scan", false),
                                              hint("The reader could not read your finger. Try again.")},
                                             {Input::cancelled(), close() + call(Call::VerifyStop)},
                                             {Input::vanished(), nothing()},
                                             {Input::quit(), answer(false)}}},
};
// What is undone depends on the stage. While stopping, the VerifyStop is already on its way, so
// only the Release is left; while releasing, nothing is. In AfterFprintdLeft nothing is undone
// either, though a VerifyStop was still unanswered. Unlike a cancel, quitting turns a match not
// yet answered into false.
INSTANTIATE_TEST_SUITE_P(Quit, FprintSession, ::testing::ValuesIn(quitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With an empty reason the prompt has to end after the reader, with no "to" left hanging. The
// button differs from the other cases, which shows that it comes from the second argument.
TEST(FprintSessionText, PromptWithoutAReason) {
  Session session("", "Cancel");
  // These calls only bring the session to the point where VerifyStart awaits its reply; what they
  // return is checked by the other cases.
  session.start();
  session.on(Input::located(true));
  session.on(Input::claimed(true));
  EXPECT_EQ(session.on(Input::started(true)),
            (Out{.dialog = {Dialog::Do::Show, "Touch the fingerprint reader", "Cancel", ""}}));
}

// The number of fingers matters only as none or some: 0 gives no kind, while 1 and 10 give the
// same one.
TEST(FprintKind, AnyEnrolledFingerUnlocksAsTheOneKindThePageKnows) {
  const std::pair<std::size_t, std::optional<std::string>> cases[] = {
      {0, std::nullopt}, {1, "Touch ID"}, {10, "Touch ID"}};
  for (const auto& [fingers, kind] : cases) EXPECT_EQ(kindFor(fingers), kind) << fingers << " fingers";
}

// ---- the queue: one check holds the reader at a time

struct QueueStep {
  const char* what;
  // A function and not a result, because the lists are built before the test's queue exists; the
  // test calls it with its own queue when the step's turn comes.
  std::function<std::vector<Order>(Queue&)> act;
  // The orders of this one step, in sequence; an empty list means the queue must ask for nothing.
  std::vector<Order> expected;
};

// Only the orders in the result are compared. The ids written in the cases rest on a fresh queue
// numbering its checks 1, 2, 3 as they are added.
std::function<std::vector<Order>(Queue&)> add() {
  return [](Queue& q) { return q.add("unlock your notes", "Use Password").orders; };
}
// Captures id and input by value, since the function runs after feed() has returned.
std::function<std::vector<Order>(Queue&)> feed(Id id, Input input) {
  return [id, input](Queue& q) { return q.on(id, input); };
}
// Takes no id, because this quit goes to the whole queue, whereas Input::quit() is fed to one
// session.
std::function<std::vector<Order>(Queue&)> quitAll() {
  return [](Queue& q) { return q.quit(); };
}

// Check `id` from its Locate to the release before its answer.
std::vector<QueueStep> throughRelease(Id id) {
  // Stops with the Release still unanswered, since the reply to it gives different orders from
  // case to case: the answer alone, or the answer and then the next check's Locate.
  return {{"located", feed(id, Input::located(true)), {{id, call(Call::Claim)}}},
          {"claimed", feed(id, Input::claimed(true)), {{id, call(Call::VerifyStart)}}},
          {"started", feed(id, Input::started(true)), {{id, show()}}},
          {"matched", feed(id, match), {{id, close() + call(Call::VerifyStop)}}},
          {"stopped", feed(id, Input::stopped(true)), {{id, call(Call::Release)}}}};
}

// Here n must not exceed the number of steps: resize would then add steps with an empty act, and
// calling one throws. With 3, the steps of throughRelease end while the reader is listening.
std::vector<QueueStep> firstOf(std::vector<QueueStep> steps, size_t n) {
  steps.resize(n);
  return steps;
}

// The cases spell out std::vector<QueueStep> before their braces because a bare brace list cannot
// be an operand of +.
std::vector<QueueStep> operator+(std::vector<QueueStep> a, const std::vector<QueueStep>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct QueueCase {
  const char* name;
  std::vector<QueueStep> steps;
  // Counts the running check as well as the waiting ones: AWaitingCheckIsNotStartedEarly leaves 2,
  // one at Locate and one not started.
  size_t left = 0;  // checks still in the queue at the end
};

void PrintTo(const QueueCase& c, std::ostream* os) { *os << c.name; }

// Takes its parameter from QueueCase, so it needs a fixture of its own beside the one for
// sessions.
class FprintQueue : public ::testing::TestWithParam<QueueCase> {};

// Plays all steps on one queue and compares the orders after each, then looks at the totals: how
// often each check answered and how many checks are left.
TEST_P(FprintQueue, RunsOneCheckAtATimeInTheOrderAsked) {
  Queue queue;
  std::map<Id, int> answers;
  for (const auto& step : GetParam().steps) {
    SCOPED_TRACE(step.what);
    const auto orders = step.act(queue);
    EXPECT_EQ(orders, step.expected);
    // The map makes an entry of 0 when a check gets its first order, and 1 is added when an order
    // carries an answer.
    for (const auto& order : orders) answers[order.check] += order.out.answer.has_value();
  }
  // At most one and not exactly one, since a check left in the queue at the end has not answered
  // yet.
  for (auto [id, count] : answers) EXPECT_LE(count, 1) << "check " << id;
  EXPECT_EQ(queue.size(), GetParam().left);
}

// The end of one check and the start of the next come from the same input, the answer first:
// released(true) for check 1 gives its answer and then Locate for check 2. In
// AWaitingCheckCancelledAnswersAtOnce check 2 answers false without having made a call, so check 3
// is the next to start and the one left. A reply fed to a check that is waiting or gone gives no
// orders.
const std::vector<QueueCase> queueCases = {
    {"TheSecondStartsOnceTheFirstReleased",
     std::vector<QueueStep>{{"first", add(), {{1, call(Call::Locate)}}}, {"second", add(), {}}} +
         throughRelease(1) +
         std::vector<QueueStep>{
             {"released", feed(1, Input::released(true)), {{1, answer(true)}, {2, call(Call::Locate)}}}} +
         throughRelease(2) +
         std::vector<QueueStep>{{"released", feed(2, Input::released(true)), {{2, answer(true)}}}}},
    {"AFailedCheckGivesWay",
     {{"first", add(), {{1, call(Call::Locate)}}},
      {"second", add(), {}},
      {"third", add(), {}},
      {"no reader", feed(1, Input::located(false)), {{1, answer(false)}, {2, call(Call::Locate)}}},
      {"refused", feed(2, Input::located(true)), {{2, call(Call::Claim)}}},
      {"refused", feed(2, Input::claimed(false)), {{2, answer(false)}, {3, call(Call::Locate)}}}},
     1},
    {"AWaitingCheckIsNotStartedEarly",
     {{"first", add(), {{1, call(Call::Locate)}}},
      {"second", add(), {}},
      {"the second's inputs before its turn", feed(2, Input::located(true)), {}},
      {"fprintd leaving is the running one's", feed(2, Input::vanished()), {}}},
     2},
    {"AWaitingCheckCancelledAnswersAtOnce",
     std::vector<QueueStep>{{"first", add(), {{1, call(Call::Locate)}}},
                            {"second", add(), {}},
                            {"third", add(), {}},
                            {"second cancelled", feed(2, Input::cancelled()), {{2, answer(false)}}}} +
         throughRelease(1) +
         std::vector<QueueStep>{
             {"released", feed(1, Input::released(true)), {{1, answer(true)}, {3, call(Call::Locate)}}},
             {"the second is gone", feed(2, Input::located(true)), {}}},
     1},
    {"QuitAnswersEveryCheckAndStartsNone",
     std::vector<QueueStep>{{"first", add(), {{1, call(Call::Locate)}}}, {"second", add(), {}}} +
         firstOf(throughRelease(1), 3) +
         std::vector<QueueStep>{
             {"quit",
              quitAll(),
              {{1, close() + undo({Call::VerifyStop, Call::Release}) + answer(false)}, {2, answer(false)}}},
             {"late reply", feed(1, Input::stopped(true)), {}}}},
    {"AfterAllAnsweredTheNextStartsAtOnce",
     {{"first", add(), {{1, call(Call::Locate)}}},
      {"no reader", feed(1, Input::located(false)), {{1, answer(false)}}},
      {"second", add(), {{2, call(Call::Locate)}}}},
     1},
};
// The names need to be unique only among the queue cases, as the prefix and the fixture set them
// apart from the session tests.
INSTANTIATE_TEST_SUITE_P(Cases, FprintQueue, ::testing::ValuesIn(queueCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
