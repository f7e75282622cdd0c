#pragma once
// Signal handlers that are C++ callables, owned by the object that connects
// them: they are disconnected when it goes, even if the GObject lives on.
#include <glib-object.h>

#include <memory>
#include <utility>
#include <vector>

namespace velmora::gtk {

template <typename Signature>
struct Trampoline;

// The C handler for a signal whose handler takes `Args...` before the user
// data, calling the callable held as that data.
template <typename R, typename... Args>
struct Trampoline<R(Args...)> {
  template <typename F>
  static R call(Args... args, gpointer data) {
    return (*static_cast<F*>(data))(args...);
  }
};

class Connections {
 public:
  Connections() = default;
  Connections(const Connections&) = delete;
  Connections& operator=(const Connections&) = delete;
  ~Connections() { disconnectAll(); }

  // Connects `handler` to `signal` of `instance`; `Signature` is the C
  // handler's without the user data, e.g. gboolean(GtkWindow*).
  template <typename Signature, typename F>
  gulong connect(gpointer instance, const char* signal, F handler) {
    const gulong id = attach<Signature>(instance, signal, std::move(handler));
    auto& entry = *entries_.emplace_back(std::make_unique<Entry>());
    g_weak_ref_init(&entry.instance, instance);
    entry.id = id;
    return id;
  }

  // Connects `handler` for as long as `instance` lives: for objects that
  // come and go on their own (a download, a dialog), owned by no one here.
  template <typename Signature, typename F>
  static gulong attach(gpointer instance, const char* signal, F handler) {
    return g_signal_connect_data(
        instance, signal, G_CALLBACK((&Trampoline<Signature>::template call<F>)), new F(std::move(handler)),
        [](gpointer data, GClosure*) { delete static_cast<F*>(data); }, GConnectFlags(0));
  }

  // Disconnects one handler now (a handler that runs once).
  void disconnect(gulong id) {
    for (auto& e : entries_)
      if (e->id == id) release(*e);
  }

  void disconnectAll() {
    for (auto& e : entries_) release(*e);
    entries_.clear();
  }

 private:
  struct Entry {
    GWeakRef instance;
    gulong id = 0;
    ~Entry() { g_weak_ref_clear(&instance); }
  };
  static void release(Entry& e) {
    if (!e.id) return;
    if (GObject* o = static_cast<GObject*>(g_weak_ref_get(&e.instance))) {
      g_signal_handler_disconnect(o, e.id);
      g_object_unref(o);
    }
    e.id = 0;
  }
  std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace velmora::gtk
