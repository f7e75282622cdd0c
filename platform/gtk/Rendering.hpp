#pragma once
// How GTK and the engine draw on this machine, and programs started without that choice.
#include <gio/gio.h>

#include "platform/Rendering.hpp"

namespace velmora::gtk {

// Picks the renderers from the machine before GTK draws anything; GSK_RENDERER
// is set here when GTK should not use GL.
platform::Rendering prepareRendering();
// For starting other programs: without what prepareRendering() set (unref it).
GAppLaunchContext* launchContext();

}  // namespace velmora::gtk
