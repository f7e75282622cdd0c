#include "platform/Rendering.hpp"

namespace velmora::platform {

Rendering chooseRendering(bool hasRenderNode, const Environment& env) {
  if (hasRenderNode) return {};
  Rendering r;
  r.webAcceleration = false;
  auto unset = [&](const char* name) {
    auto v = env(name);
    return !v || v->empty();
  };
  if (unset("GSK_RENDERER")) {
    r.environment.emplace_back("GSK_RENDERER", "cairo");
    // GTK would still set up GL on the display to pick its visual.
    if (unset("GDK_DEBUG")) r.environment.emplace_back("GDK_DEBUG", "gl-disable");
  }
  // The setting alone still has both processes set up GL for the engine.
  if (unset("WEBKIT_DISABLE_COMPOSITING_MODE"))
    r.environment.emplace_back("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
  return r;
}

}  // namespace velmora::platform
