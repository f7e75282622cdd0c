#pragma once
// The little the display-free core needs from the desktop, one interface a
// header. The GTK build makes the real implementations at start-up and hands
// them to the objects that use them; tests hand in fakes.
#include "platform/Biometry.hpp"
#include "platform/Defaults.hpp"
#include "platform/Locations.hpp"
#include "platform/SecretStore.hpp"
#include "platform/Timers.hpp"
#include "platform/Values.hpp"
#include "platform/Workspace.hpp"

namespace velmora::platform {

// The desktop services one run works with; each outlives everything that
// is given it.
struct Services {
  const Defaults& settings;
  Biometry& biometry;
  SecretStore& secrets;
  Workspace& workspace;
  Timers& timers;
};

}  // namespace velmora::platform
