#pragma once
// How to draw, from what the machine has. Without a GPU, GL is emulated on
// the CPU: GTK's GL set-up and renderer and WebKit's compositing then cost
// start-up time and memory and buy nothing, so both draw in software.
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
// GL needs. userRenderer, userGdkDebug: GSK_RENDERER and GDK_DEBUG as the user
// set them; a renderer the user chose leaves GTK alone.
Rendering chooseRendering(bool hasRenderNode, const std::optional<std::string>& userRenderer,
                          const std::optional<std::string>& userGdkDebug);

}  // namespace velmora::platform
