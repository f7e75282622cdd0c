/*
 * Asks fprintd for its default device, then for the fingers enrolled on it, and turns their number
 * into a kind. startProbe does this through chained callbacks on the main loop, readKind through
 * two blocking calls. The chain hands on one heap-allocated shared_ptr, which keeps the Probe
 * alive until the callback that ends the chain deletes it. A failed step ends either way with
 * nullopt.
 */
#include "platform/gtk/FprintProbe.hpp"

#include <utility>

#include "vault/FprintSession.hpp"

namespace velmora::gtk::fprintd {
namespace {

// kind() blocks the main loop, so it must not wait long; fprintd is
// bus-activated, so auto-start stays allowed.
constexpr int probeTimeoutMs = 1500;

// The reply is a tuple "(as)", so child 0 is the array: (['left-thumb', 'right-thumb'],) counts as
// 2.
std::optional<std::string> kindFrom(GVariant* fingers) {
  g_autoptr(GVariant) list = g_variant_get_child_value(fingers, 0);
  return fprint::kindFor(g_variant_n_children(list));
}

using ProbeRef = std::shared_ptr<Probe>;

void onFingers(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ProbeRef> p(static_cast<ProbeRef*>(data));
  g_autoptr(GVariant) fingers = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  (*p)->finish(fingers ? kindFrom(fingers) : std::nullopt);
}

void onDevice(GObject* bus, GAsyncResult* result, gpointer data) {
  g_autoptr(GVariant) device = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  if (!device) {
    // The chain ends here, so the reference is freed here; on success it goes on to onFingers
    // instead.
    std::unique_ptr<ProbeRef> p(static_cast<ProbeRef*>(data));
    return (*p)->finish(std::nullopt);
  }
  // Borrowed from `device`, so it must not be used after that is released.
  const char* path = nullptr;
  g_variant_get(device, "(&o)", &path);
  g_dbus_connection_call(G_DBUS_CONNECTION(bus), service, path, deviceInterface, "ListEnrolledFingers",
                         g_variant_new("(s)", ""), G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                         probeTimeoutMs, nullptr, onFingers, data);
}

void askDevice(ProbeRef* p) {
  g_dbus_connection_call((*p)->bus, service, managerPath, managerInterface, "GetDefaultDevice", nullptr,
                         G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, probeTimeoutMs, nullptr, onDevice, p);
}

void onBus(GObject*, GAsyncResult* result, gpointer data) {
  auto* p = static_cast<ProbeRef*>(data);
  (*p)->bus = g_bus_get_finish(result, nullptr);
  if ((*p)->bus) return askDevice(p);
  std::unique_ptr<ProbeRef> owned(p);
  (*owned)->finish(std::nullopt);
}

}  // namespace

std::shared_ptr<Probe> startProbe(GDBusConnection* bus) {
  auto* p = new ProbeRef(std::make_shared<Probe>());
  // Copied first, since `p` belongs to the callbacks once a call has started.
  auto probe = *p;
  if (bus) {
    probe->bus = G_DBUS_CONNECTION(g_object_ref(bus));
    askDevice(p);
  } else {
    g_bus_get(G_BUS_TYPE_SYSTEM, nullptr, onBus, p);
  }
  return probe;
}

void Probe::finish(std::optional<std::string> k) {
  kind = std::move(k);
  done = true;
  // Runs after `kind` and `done` are set, so the callbacks can read them; the list is emptied
  // first, so one that adds to `waiting` cannot disturb the loop.
  for (auto& f : std::exchange(waiting, {})) f();
}

// Each call may take up to probeTimeoutMs, so the caller can be held for 2 × 1500 = 3000 ms.
std::optional<std::string> readKind(GDBusConnection* bus) {
  g_autoptr(GVariant) device = g_dbus_connection_call_sync(
      bus, service, managerPath, managerInterface, "GetDefaultDevice", nullptr, G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NONE, probeTimeoutMs, nullptr, nullptr);
  if (!device) return std::nullopt;
  const char* path = nullptr;
  g_variant_get(device, "(&o)", &path);
  g_autoptr(GVariant) fingers = g_dbus_connection_call_sync(
      bus, service, path, deviceInterface, "ListEnrolledFingers", g_variant_new("(s)", ""),
      G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, probeTimeoutMs, nullptr, nullptr);
  return fingers ? kindFrom(fingers) : std::nullopt;
}

}  // namespace velmora::gtk::fprintd
