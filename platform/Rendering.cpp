#include "platform/Rendering.hpp"

namespace velmora::platform {

Rendering chooseRendering(bool hasRenderNode, const std::optional<std::string>& userRenderer,
                          const std::optional<std::string>& userGdkDebug) {
  if (hasRenderNode) return {};
  Rendering r;
  r.webAcceleration = false;
  auto unset = [](const std::optional<std::string>& v) { return !v || v->empty(); };
  if (unset(userRenderer)) {
    r.environment.emplace_back("GSK_RENDERER", "cairo");
    // GTK would still set up GL on the display to pick its visual.
    if (unset(userGdkDebug)) r.environment.emplace_back("GDK_DEBUG", "gl-disable");
  }
  return r;
}

}  // namespace velmora::platform
