#pragma once
// Which kind of biometry fprintd's default reader offers.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::gtk::fprintd {

inline constexpr const char* service = "net.reactivated.Fprint";
inline constexpr const char* managerPath = "/net/reactivated/Fprint/Manager";
inline constexpr const char* managerInterface = "net.reactivated.Fprint.Manager";
inline constexpr const char* deviceInterface = "net.reactivated.Fprint.Device";

// One reading without waiting on the bus; `waiting` runs once the answer is in.
struct Probe {
  GDBusConnection* bus = nullptr;
  bool done = false;
  std::optional<std::string> kind;
  std::vector<std::function<void()>> waiting;
  ~Probe() { g_clear_object(&bus); }

  void finish(std::optional<std::string> k);
};

// `bus` null: the system bus, connected without blocking.
std::shared_ptr<Probe> startProbe(GDBusConnection* bus);
// The same reading, blocking the caller for a short while at most.
std::optional<std::string> readKind(GDBusConnection* bus);

}  // namespace velmora::gtk::fprintd
