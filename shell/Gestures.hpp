#pragma once
// What the user's presses may send to the desktop: one address each (the
// default browser, the mail program), whichever frame asks, and nothing
// without one. The engine tells whether a request comes from a user gesture,
// not from which, and every request of one click says yes for a while. So the
// shell counts the presses it passes to the page itself: script can make up
// events inside the page, never presses of the window.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace velmora {

class GestureBudget {
 public:
  // One press of a button or key on the page, by its number.
  using Gesture = std::uint64_t;

  // How many of the latest presses keep an unspent hand-out; anything an
  // older one started is refused.
  static constexpr std::size_t kept = 8;
  // How many allowed navigation actions are remembered for their response.
  static constexpr std::size_t actionsKept = 32;

  // A button or key press has reached the page.
  void pressed();

  // The press a request came from: the latest, when the engine says a user
  // gesture started the request; nothing otherwise (a timer, a load, script
  // on its own).
  std::optional<Gesture> current(bool userGesture) const;

  // Whether one address may go to the desktop for `gesture` now: yes the
  // first time for each of the latest presses, no after that, and never
  // without a press.
  bool spend(std::optional<Gesture> gesture);

  // A main-frame navigation leaves the origin at its response, where the
  // engine no longer tells the gesture: the action's is kept by its address
  // (the last action for an address wins).
  void actionAllowed(const std::string& url, std::optional<Gesture> gesture);
  std::optional<Gesture> actionGesture(const std::string& url) const;

 private:
  Gesture last_ = 0;           // 0: no press yet
  std::deque<Gesture> spent_;  // of the latest `kept` presses
  std::deque<std::pair<std::string, std::optional<Gesture>>> actions_;
};

}  // namespace velmora
