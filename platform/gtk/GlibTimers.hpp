#pragma once
// Timers on the GLib main loop.
#include <glib.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

#include "platform/Timers.hpp"

namespace velmora::gtk {

// One-shot timers on the GLib main loop, in whole seconds.
class GlibTimers final : public platform::Timers {
 public:
  GlibTimers() = default;
  GlibTimers(const GlibTimers&) = delete;
  GlibTimers& operator=(const GlibTimers&) = delete;
  ~GlibTimers() override;
  Id start(int seconds, std::function<void()> fire) override;
  void cancel(Id id) override;

 private:
  struct Pending;
  std::set<guint> live_;
};

}  // namespace velmora::gtk
