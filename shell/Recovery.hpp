#pragma once
// While the fallback page shows, the start page is tried again by itself:
// at once when the network comes back, otherwise after 30 s, then after
// twice as long each time a try fails, up to 5 minutes between tries.
#include <functional>

#include "platform/Timers.hpp"

namespace velmora {

class Recovery {
 public:
  // `retry` loads the start page from the network; its failure is expected
  // to show the fallback page again, which arms the next try.
  Recovery(platform::Timers& timers, std::function<void()> retry)
      : timers_(timers), retry_(std::move(retry)) {}
  ~Recovery() { stop(); }
  Recovery(const Recovery&) = delete;
  Recovery& operator=(const Recovery&) = delete;

  // The wait before the next try after `failedTries` tries that failed.
  static int delaySeconds(int failedTries);

  // The fallback page is shown: the first time, the wait starts at 30 s;
  // after a try of ours, that try failed and the next waits longer.
  void fallbackShown();
  // The desktop says a network is there: try now, unless a try is under way.
  void networkAvailable();
  // A load succeeded or the user went somewhere: no more tries.
  void stop();

  bool waiting() const { return state_ == State::Waiting; }
  bool trying() const { return state_ == State::Trying; }

 private:
  enum class State { Idle, Waiting, Trying };
  void tryNow();

  platform::Timers& timers_;
  std::function<void()> retry_;
  State state_ = State::Idle;
  int failedTries_ = 0;
  platform::Timers::Id timer_ = 0;
};

}  // namespace velmora
