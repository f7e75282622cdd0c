/*
 * Runs a cycle of three states: fallbackShown arms a timer, the timer or networkAvailable starts a
 * try, and fallbackShown during that try counts it as failed and arms a longer wait. stop ends the
 * cycle and clears the count.
 */
#include "shell/Recovery.hpp"

#include <algorithm>

namespace velmora {

int Recovery::delaySeconds(int failedTries) {
  constexpr int first = 30, longest = 300;
  int delay = first;
  // Counts 0 to 4 give 30, 60, 120, 240 and 300 s. Doubling ends at 480, so a large count can't
  // overflow.
  for (int i = 0; i < failedTries && delay < longest; ++i) delay *= 2;
  return std::min(delay, longest);
}

void Recovery::fallbackShown() {
  if (state_ == State::Waiting) return;  // a try is already due
  if (state_ == State::Trying) ++failedTries_;
  state_ = State::Waiting;
  timer_ = timers_.start(delaySeconds(failedTries_), [this] {
    timer_ = 0;
    tryNow();
  });
}

void Recovery::networkAvailable() {
  if (state_ != State::Waiting) return;
  timers_.cancel(timer_);
  timer_ = 0;
  tryNow();
}

void Recovery::stop() {
  if (timer_) timers_.cancel(timer_);
  timer_ = 0;
  state_ = State::Idle;
  failedTries_ = 0;
}

void Recovery::tryNow() {
  // Set before the call, so that a failure reported from inside retry_ is counted.
  state_ = State::Trying;
  retry_();
}

}  // namespace velmora
