/*
 * Numbers presses from 1 and lets each recent number be spent once, whether fresh from current()
 * or stored by address in between.
 */
#include "shell/Gestures.hpp"

#include <algorithm>

namespace velmora {

void GestureBudget::pressed() {
  ++last_;
  while (!spent_.empty() && spent_.front() + kept <= last_) spent_.pop_front();
}

std::optional<GestureBudget::Gesture> GestureBudget::current(bool userGesture) const {
  if (!userGesture || last_ == 0) return std::nullopt;
  return last_;
}

bool GestureBudget::spend(std::optional<Gesture> gesture) {
  // With last_ at 10, press 3 still counts and press 2 does not; pressed() forgets spent numbers
  // by the same bound, so none becomes spendable again.
  if (!gesture || *gesture == 0 || *gesture > last_ || *gesture + kept <= last_) return false;
  if (std::find(spent_.begin(), spent_.end(), *gesture) != spent_.end()) return false;
  spent_.push_back(*gesture);
  return true;
}

void GestureBudget::actionAllowed(const std::string& url, std::optional<Gesture> gesture) {
  // Moves a repeated address to the back, so the one allowed longest ago is dropped first.
  std::erase_if(actions_, [&url](const auto& a) { return a.first == url; });
  actions_.emplace_back(url, gesture);
  if (actions_.size() > actionsKept) actions_.pop_front();
}

std::optional<GestureBudget::Gesture> GestureBudget::actionGesture(const std::string& url) const {
  for (const auto& [address, gesture] : actions_)
    if (address == url) return gesture;
  return std::nullopt;
}

}  // namespace velmora
