#pragma once
// How to draw, from what the machine has. Without a GPU, GL is emulated on
// the CPU: GTK's GL set-up and renderer and WebKit's compositing then cost
// start-up time and memory and buy nothing, so both draw in software.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::platform {

struct Rendering {
  // Set in the environment before GTK opens the display.
  std::vector<std::pair<std::string, std::string>> environment;
  bool webAcceleration = true;  // WebKit may composite with GL
  bool operator==(const Rendering&) const = default;
};

// hasRenderNode: a DRM render node exists (/dev/dri/renderD*), which hardware
// GL needs. env: the environment as the user set it; what they set wins, and
// a renderer they chose leaves GTK alone.
using Environment = std::function<std::optional<std::string>(const char* name)>;
Rendering chooseRendering(bool hasRenderNode, const Environment& env);

}  // namespace velmora::platform
