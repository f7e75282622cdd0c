#pragma once
// Work moved off the main loop.
#include <functional>

namespace velmora::platform {

// Runs `job` on another thread, then `done` on the main loop.
using Offload = std::function<void(std::function<void()> job, std::function<void()> done)>;

}  // namespace velmora::platform
