#pragma once
// Work handed to GLib's main loop and its worker threads.
#include <functional>

namespace velmora::gtk {

// `job` on one of GLib's worker threads, then `done` back on the main loop
// (a platform::Offload).
void offload(std::function<void()> job, std::function<void()> done);

// `job` on the main loop once nothing else there is waiting, outside
// whatever signal handler asks for it.
void whenIdle(std::function<void()> job);

}  // namespace velmora::gtk
