/*
 * Runs one-shot timers as GLib timeout sources and keeps in live_ the ids still waiting, so that
 * cancel() and the destructor remove only sources that still exist.
 */
#include "platform/gtk/GlibTimers.hpp"

namespace velmora::gtk {

struct GlibTimers::Pending {
  GlibTimers* owner;
  std::function<void()> fire;
  guint id = 0;
};

GlibTimers::~GlibTimers() {
  for (guint id : live_) g_source_remove(id);
}

platform::Timers::Id GlibTimers::start(int seconds, std::function<void()> fire) {
  auto* p = new Pending{this, std::move(fire)};
  // GLib frees p through the destroy notify, whether the source fires or is removed. Negative
  // seconds count as 0.
  p->id = g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, guint(std::max(seconds, 0)),
      [](gpointer data) {
        auto* me = static_cast<Pending*>(data);
        // Fired: cancelling it from here on must not touch the source.
        me->owner->live_.erase(me->id);
        me->fire();
        return G_SOURCE_REMOVE;
      },
      p, [](gpointer data) { delete static_cast<Pending*>(data); });
  live_.insert(p->id);
  return p->id;
}

void GlibTimers::cancel(Id id) {
  if (live_.erase(id)) g_source_remove(id);
}

}  // namespace velmora::gtk
