#pragma once
// The little the display-free core needs from the desktop, one interface a
// header. The GTK build installs real implementations at start-up; tests
// install fakes.
#include "platform/Biometry.hpp"
#include "platform/Defaults.hpp"
#include "platform/Locations.hpp"
#include "platform/SecretStore.hpp"
#include "platform/Timers.hpp"
#include "platform/Values.hpp"
#include "platform/Workspace.hpp"

namespace velmora::platform {

// The services in force for the process (or a test).
const Defaults& defaults();
Biometry& biometry();
SecretStore& secrets();
Workspace& workspace();
Timers& timers();

struct Services {
  const Defaults* defaults = nullptr;
  Biometry* biometry = nullptr;
  SecretStore* secrets = nullptr;
  Workspace* workspace = nullptr;
  Timers* timers = nullptr;
};

// Installs the services for the process (or a test); restores the previous
// ones when it goes out of scope. A service left null keeps the previous one.
class Scope {
 public:
  explicit Scope(const Services& services);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  Services previous_;
};

}  // namespace velmora::platform
