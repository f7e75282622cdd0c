#pragma once
#include <functional>

namespace velmora::platform {

// One-shot timers on the main loop, so that what waits for time is decided
// without one.
class Timers {
 public:
  using Id = unsigned;
  virtual ~Timers() = default;
  // Calls `fire` once, `seconds` from now; the id is never 0.
  virtual Id start(int seconds, std::function<void()> fire) = 0;
  // The timer will not fire; an id that has fired or is unknown is ignored.
  virtual void cancel(Id id) = 0;
};

}  // namespace velmora::platform
