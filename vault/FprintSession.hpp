#pragma once
// A fingerprint check with fprintd, decided here and carried out by an
// adapter: each reply, signal or act of the user goes in, and what the
// adapter must do next comes out. fprintd lets one client claim the reader at
// a time, so the checks of one process wait in a queue for their turn.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::fprint {

// A wrong finger may try again; the third no-match ends the check.
inline constexpr int maxAttempts = 3;

// Locate is Manager.GetDefaultDevice; the others go to the device it names
// (Claim with the current user, VerifyStart with "any").
enum class Call { None, Locate, Claim, VerifyStart, VerifyStop, Release };

// The shell's own dialog, since fprintd has no interface.
struct Dialog {
  enum class Do { Nothing, Show, Hint, Close };
  Do what = Do::Nothing;
  std::string text;    // Show: the prompt; Hint: the hint
  std::string button;  // Show: the cancel button's title
  std::string hint;    // Show: a hint given before the dialog was up, or empty
  bool operator==(const Dialog&) const = default;
};

struct Out {
  Call call = Call::None;  // its reply comes back as the matching Input
  std::vector<Call> undo;  // on Quit: made at once, in order, before returning
  Dialog dialog;
  std::optional<bool> answer;  // the check's result, given once; the check is over
  bool operator==(const Out&) const = default;
  bool empty() const { return *this == Out{}; }
};

struct Input {
  enum class Kind {
    Located,    // GetDefaultDevice replied; ok: a device was named
    Claimed,    // Claim replied; ok: the reader is ours
    Started,    // VerifyStart replied
    Status,     // VerifyStatus(result, done)
    Stopped,    // VerifyStop replied
    Released,   // Release replied
    Vanished,   // fprintd left the bus
    Cancelled,  // the user dismissed the dialog
    Quit,       // the owner is going away; no reply will be waited for
  };
  Kind kind;
  bool ok = true;
  std::string result;
  bool done = false;

  static Input located(bool ok) { return {Kind::Located, ok}; }
  static Input claimed(bool ok) { return {Kind::Claimed, ok}; }
  static Input started(bool ok) { return {Kind::Started, ok}; }
  static Input stopped(bool ok) { return {Kind::Stopped, ok}; }
  static Input released(bool ok) { return {Kind::Released, ok}; }
  static Input status(std::string result, bool done) { return {Kind::Status, true, std::move(result), done}; }
  static Input vanished() { return {Kind::Vanished}; }
  static Input cancelled() { return {Kind::Cancelled}; }
  static Input quit() { return {Kind::Quit}; }
};

// What the dialog says while fprintd keeps listening after `status`.
std::string hintFor(std::string_view status);
// The dialog's heading for the caller's reason.
std::string promptFor(std::string_view reason);
// The kind a reader offers, by the fingers enrolled on it (ListEnrolledFingers): the page knows a
// finger as "Touch ID", whichever finger it is; a reader without any cannot unlock.
std::optional<std::string> kindFor(std::size_t enrolledFingers);

// One check, from locating the reader to releasing it. At most one call is on
// its way at a time; a reply that is not the one awaited changes nothing, and
// nothing at all changes once the answer is out.
class Session {
 public:
  Session(std::string reason, std::string cancelTitle);
  Out start();
  Out on(const Input& input);
  bool finished() const { return phase_ == Phase::Done; }

 private:
  enum class Phase { Waiting, Locating, Claiming, Starting, Verifying, Stopping, Releasing, Done };

  Out reply(Input::Kind kind, bool ok);
  Out status(const std::string& result, bool done);
  Out cancel();
  Out vanish();
  Out quit();
  Out afterVerify(Out out);
  Out release(Out out);
  Out finish(Out out);
  Out startAttempt(Out out);
  void close(Out& out);
  void hint(Out& out, std::string text);

  std::string reason_;
  std::string cancelTitle_;
  Phase phase_ = Phase::Waiting;
  std::optional<bool> outcome_;  // decided; what is held is undone before it goes out
  bool retry_ = false;           // a no-match to try again after the stop
  bool claimed_ = false;         // Claim succeeded and Release is not yet sent
  bool verifying_ = false;       // VerifyStart succeeded and VerifyStop is not yet sent
  bool gone_ = false;            // fprintd left: nothing of ours is held any more
  bool dialogOpen_ = false;
  std::string pendingHint_;  // for a dialog not yet shown
  int attempts_ = 0;
};

using Id = std::uint64_t;

// What to do for one check.
struct Order {
  Id check;
  Out out;
  bool operator==(const Order&) const = default;
};

// The checks of one reader, one at a time in the order they were asked for.
// The front one runs; each one after it starts once the one before has
// answered, and so has released the reader.
class Queue {
 public:
  struct Added {
    Id id;
    std::vector<Order> orders;
  };
  Added add(std::string reason, std::string cancelTitle);
  // For an unknown or finished check, nothing.
  std::vector<Order> on(Id check, const Input& input);
  // Every check answers at once, the running one undoing what it holds.
  std::vector<Order> quit();
  std::optional<Id> running() const;
  size_t size() const { return checks_.size(); }

 private:
  struct Entry {
    Id id;
    Session session;
  };
  std::deque<Entry> checks_;
  Id next_ = 1;
};

}  // namespace velmora::fprint
