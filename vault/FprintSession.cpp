/*
 * Decides the steps of a fingerprint check as a state machine that does no bus or window work
 * itself. Queue starts the front Session, the adapter carries out the returned Out, and the reply
 * comes back through on() to choose the next step. A check that runs its full course goes through
 * locate, claim, start, stop and release, with start and stop repeated after a no-match. The
 * outcome may be settled early, by a match or a cancel, but the answer is normally held back until
 * the reader has been given up.
 */
#include "vault/FprintSession.hpp"

#include <glib.h>
#include <glib/gi18n.h>

#include <algorithm>
#include <utility>

namespace velmora::fprint {

// Statuses not listed fall through to the general text, so an unfamiliar one still tells the user
// something.
std::string hintFor(std::string_view status) {
  if (status == "verify-retry-scan") return _("The reader could not read your finger. Try again.");
  if (status == "verify-swipe-too-short") return _("The swipe was too short. Try again.");
  if (status == "verify-finger-not-centered")
    return _("Your finger was not centered on the reader. Try again.");
  if (status == "verify-remove-and-retry") return _("Lift your finger and touch the reader again.");
  if (status == "verify-no-match") return _("Not recognized. Try again.");
  return _("Try again.");
}

// The reason is looked up in the translations at run time, so its text must be marked for
// extraction where it is defined. Empty is handled first because gettext returns the catalogue's
// header for an empty message.
std::string promptFor(std::string_view reason) {
  if (reason.empty()) return _("Touch the fingerprint reader");
  // Translators: the unlock dialog's heading; "%s" is what the unlock is for, such as "unlock your notes"
  g_autofree char* text =
      g_strdup_printf(_("Touch the fingerprint reader to %s"), _(std::string(reason).c_str()));
  return std::string(text);
}

// The count matters only as zero or not: one finger and ten give the same kind.
std::optional<std::string> kindFor(std::size_t enrolledFingers) {
  if (enrolledFingers == 0) return std::nullopt;
  return "Touch ID";
}

Session::Session(std::string reason, std::string cancelTitle)
    : reason_(std::move(reason)), cancelTitle_(std::move(cancelTitle)) {}

// Only a waiting check can start, so a second call cannot send another Locate.
Out Session::start() {
  if (phase_ != Phase::Waiting) return {};
  phase_ = Phase::Locating;
  return {.call = Call::Locate};
}

Out Session::on(const Input& input) {
  if (phase_ == Phase::Done) return {};
  switch (input.kind) {
    case Input::Kind::Status:
      return status(input.result, input.done);
    case Input::Kind::Cancelled:
      return cancel();
    case Input::Kind::Vanished:
      return vanish();
    case Input::Kind::Quit:
      return quit();
    default:
      return reply(input.kind, input.ok);
  }
}

Out Session::reply(Input::Kind kind, bool ok) {
  using K = Input::Kind;
  // Pairs each reply with the one phase that waits for it; a late or repeated reply would
  // otherwise move the check on twice.
  const bool awaited = (kind == K::Located && phase_ == Phase::Locating) ||
                       (kind == K::Claimed && phase_ == Phase::Claiming) ||
                       (kind == K::Started && phase_ == Phase::Starting) ||
                       (kind == K::Stopped && phase_ == Phase::Stopping) ||
                       (kind == K::Released && phase_ == Phase::Releasing);
  if (!awaited) return {};
  Out out;
  switch (kind) {
    case K::Located:
      // Nothing is claimed yet, so a cancel during the look-up can end the check here without a
      // release.
      if (!ok || outcome_ || gone_) return finish(out);
      phase_ = Phase::Claiming;
      out.call = Call::Claim;
      return out;
    case K::Claimed:
      // A refused claim (another program holds the reader) leaves nothing to release.
      if (!ok || gone_) return finish(out);
      claimed_ = true;
      // Cancelled while Claim was on its way: the reader is ours now and must be given back before
      // the answer.
      if (outcome_) return release(out);
      return startAttempt(out);
    case K::Started:
      if (gone_) return finish(out);
      if (!ok) {
        // A result that arrived before this reply is kept; otherwise the failed start counts as a
        // failure. No listening began, so Release follows without VerifyStop.
        if (!outcome_) outcome_ = false;
        retry_ = false;
        close(out);
        return release(out);
      }
      verifying_ = true;
      return afterVerify(out);
    case K::Stopped:
      if (gone_) return finish(out);
      // fprintd takes a new VerifyStart only after the stop of a finished one.
      if (retry_ && !outcome_) {
        retry_ = false;
        return startAttempt(out);
      }
      return release(out);
    case K::Released:
      // The reply's ok is not consulted, so a failed release still ends the check and lets the
      // queue move on.
      return finish(out);
    default:
      return {};
  }
}

// The reader listens, or a status came before VerifyStart's reply did.
Out Session::afterVerify(Out out) {
  if (outcome_ || retry_) {
    // A no-match overtook the reply to VerifyStart, so the dialog first appears here, already
    // carrying the hint saved in pendingHint_.
    if (retry_ && !outcome_ && !dialogOpen_) {
      dialogOpen_ = true;
      out.dialog = {Dialog::Do::Show, promptFor(reason_), cancelTitle_, std::exchange(pendingHint_, {})};
    }
    // Cleared when the stop is sent, not when it is answered, so that quit() does not send a
    // second one.
    verifying_ = false;
    phase_ = Phase::Stopping;
    out.call = Call::VerifyStop;
    return out;
  }
  phase_ = Phase::Verifying;
  if (!dialogOpen_) {
    dialogOpen_ = true;
    out.dialog = {Dialog::Do::Show, promptFor(reason_), cancelTitle_, std::exchange(pendingHint_, {})};
  }
  return out;
}

Out Session::status(const std::string& result, bool done) {
  // Statuses before our VerifyStart, or after the attempt has ended, are not ours.
  if ((phase_ != Phase::Starting && phase_ != Phase::Verifying) || outcome_ || retry_) return {};
  Out out;
  if (!done) {
    hint(out, hintFor(result));
    return out;
  }
  // attempts_ already includes the current attempt. With maxAttempts at 3, a no-match on attempts
  // 1 and 2 asks for a retry, and the one on attempt 3 falls to the last branch with every other
  // finished result.
  if (result == "verify-match") {
    outcome_ = true;
    close(out);
  } else if (result == "verify-no-match" && attempts_ < maxAttempts) {
    retry_ = true;
    hint(out, hintFor(result));
  } else {
    outcome_ = false;
    close(out);
  }
  if (phase_ == Phase::Starting) return out;  // its reply moves on
  return afterVerify(out);
}

// Once an outcome exists a cancel changes nothing, so a match just made stands. A check still
// waiting in the queue has made no call and ends at once.
Out Session::cancel() {
  if (outcome_) return {};
  Out out;
  if (phase_ == Phase::Waiting) return finish(out);
  outcome_ = false;
  retry_ = false;
  close(out);
  if (phase_ == Phase::Verifying) return afterVerify(out);
  return out;  // the call on its way answers first
}

Out Session::vanish() {
  if (phase_ == Phase::Waiting) return {};  // it will look for fprintd afresh in its turn
  Out out;
  // With fprintd gone there is nothing left to stop or release, so the held flags are dropped. A
  // match already decided survives.
  gone_ = true;
  claimed_ = verifying_ = retry_ = false;
  if (!outcome_) outcome_ = false;
  close(out);
  // The call on its way still answers, with an error if fprintd is dead.
  if (phase_ == Phase::Verifying) return finish(out);
  return out;
}

// Answers without waiting for replies, and always with false, even after a match. The undo list
// stops before it releases: quitting in Starting gives VerifyStop then Release, in Claiming or
// Stopping only Release, and in Locating nothing.
Out Session::quit() {
  Out out;
  if (!gone_) {
    // A call on its way counts as done: the bus keeps one sender's messages in
    // order, so what is undone now reaches fprintd after it.
    if (verifying_ || phase_ == Phase::Starting) out.undo.push_back(Call::VerifyStop);
    if (claimed_ || phase_ == Phase::Claiming) out.undo.push_back(Call::Release);
  }
  claimed_ = verifying_ = false;
  gone_ = true;
  outcome_ = false;
  return finish(out);
}

// Serves the first attempt and the retries alike; the claim is kept between them.
Out Session::startAttempt(Out out) {
  ++attempts_;
  phase_ = Phase::Starting;
  out.call = Call::VerifyStart;
  return out;
}

Out Session::release(Out out) {
  claimed_ = false;
  phase_ = Phase::Releasing;
  out.call = Call::Release;
  return out;
}

// Refused before any outcome was set, as when no reader is found, the check answers false.
Out Session::finish(Out out) {
  close(out);
  phase_ = Phase::Done;
  out.answer = outcome_.value_or(false);
  return out;
}

// Emits Close only for a dialog that was shown. An Out has room for one dialog order, so this
// replaces a hint set earlier in the same step.
void Session::close(Out& out) {
  if (!dialogOpen_) return;
  dialogOpen_ = false;
  out.dialog = {Dialog::Do::Close};
}

void Session::hint(Out& out, std::string text) {
  if (dialogOpen_)
    out.dialog = {Dialog::Do::Hint, std::move(text)};
  else
    pendingHint_ = std::move(text);
}

Queue::Added Queue::add(std::string reason, std::string cancelTitle) {
  const Id id = next_++;
  checks_.push_back({id, Session(std::move(reason), std::move(cancelTitle))});
  Added added{id, {}};
  // Only a check that finds the queue empty starts now. Adding two in a row gives ids 1 and 2,
  // with a Locate order for 1 and none for 2.
  if (checks_.size() == 1) added.orders.push_back({id, checks_.front().session.start()});
  return added;
}

std::vector<Order> Queue::on(Id check, const Input& input) {
  auto it = std::find_if(checks_.begin(), checks_.end(), [&](const Entry& e) { return e.id == check; });
  if (it == checks_.end()) return {};
  std::vector<Order> orders;
  Out out = it->session.on(input);
  if (!out.empty()) orders.push_back({check, std::move(out)});
  if (!it->session.finished()) return orders;
  // Must be worked out before the erase, which invalidates the iterator. A waiting check that is
  // cancelled leaves the running one undisturbed, so nothing new is started for it.
  const bool wasRunning = it == checks_.begin();
  checks_.erase(it);
  // The next check's Locate comes after the finished one's answer in the list, and the adapter
  // should keep that order.
  if (wasRunning && !checks_.empty()) orders.push_back({checks_.front().id, checks_.front().session.start()});
  return orders;
}

std::vector<Order> Queue::quit() {
  std::vector<Order> orders;
  // The queue is emptied first, so no waiting check is started as the front one ends, and later
  // input finds no check to act on.
  for (auto& entry : std::exchange(checks_, {}))
    orders.push_back({entry.id, entry.session.on(Input::quit())});
  return orders;
}

std::optional<Id> Queue::running() const {
  if (checks_.empty()) return std::nullopt;
  return checks_.front().id;
}

}  // namespace velmora::fprint
