#include <glib/gi18n.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/FprintBiometry.hpp"
#include "platform/gtk/FprintProbe.hpp"
#include "platform/gtk/UnlockDialog.hpp"
#include "vault/FprintSession.hpp"

namespace velmora::gtk {
namespace {

using fprintd::deviceInterface;
using fprintd::managerInterface;
using fprintd::managerPath;
using fprintd::service;

// Tidying up as the owner goes away blocks too, once per call.
constexpr int tidyTimeoutMs = 2000;

// The transport and dialog of the checks of one FprintBiometry: fprintd's
// replies and signals, and the user's dismissals, go into the queue, whose
// orders are carried out here. Calls on their way keep it alive, also after
// its FprintBiometry is gone.
class Reader final : public std::enable_shared_from_this<Reader> {
 public:
  explicit Reader(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

  // Calls on their way hold a strong reference, so this runs only when none is left. It gives back
  // subscriptions, dialogs and bus references, but sends fprintd nothing; that is the work of
  // quit().
  ~Reader() {
    for (auto& [id, check] : checks_) tidy(check);
  }

  void evaluate(GDBusConnection* bus, std::string reason, std::string cancelTitle,
                std::function<void(bool)> reply) {
    auto added = queue_.add(std::move(reason), std::move(cancelTitle));
    // The check must be in the map with its bus and reply before perform() runs, because orders
    // find it there by id and skip an id they don't find.
    Check& check = checks_[added.id];
    check.bus = bus ? G_DBUS_CONNECTION(g_object_ref(bus)) : nullptr;
    check.reply = std::move(reply);
    perform(std::move(added.orders));
  }

  // Each check ends as its dialog's cancel would end it: those waiting for
  // the reader first, so that none of them starts once the running one is done.
  void cancelAll() {
    auto keep = shared_from_this();
    std::vector<fprint::Id> ids;
    for (auto& [id, check] : checks_) ids.push_back(id);
    const auto running = queue_.running();
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
      if (*it != running) feed(*it, fprint::Input::cancelled());
    if (running) feed(*running, fprint::Input::cancelled());
  }

  // The owner is going away, most often as the app quits, when no main loop
  // turn may follow: what is held is undone before this returns.
  void quit() {
    // A reply run by perform() may drop the last other reference to this Reader, so one is held
    // until the end.
    auto keep = shared_from_this();
    // Set before the queue is told, so that no order given from here on can open a new dialog.
    quitting_ = true;
    std::vector<GDBusConnection*> buses;
    // The connections are referenced beforehand because perform() tidies and erases answered
    // checks, and the flush below still needs their bus.
    for (auto& [id, check] : checks_)
      if (check.bus) buses.push_back(G_DBUS_CONNECTION(g_object_ref(check.bus)));
    perform(queue_.quit());
    // A call already on its way (a Release) leaves before the process may exit.
    for (GDBusConnection* b : buses) {
      g_autoptr(GDBusConnection) bus = b;
      if (!g_dbus_connection_is_closed(bus)) g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
  }

 private:
  struct Check {
    GDBusConnection* bus = nullptr;
    std::function<void(bool)> reply;
    std::string device;
    GCancellable* locating = nullptr;
    guint ownerWatch = 0;
    guint statusWatch = 0;
    std::unique_ptr<UnlockDialog> dialog;
  };

  // A check as named in callbacks that may come after its Reader is gone.
  struct Ref {
    // Weak, because the subscriptions and dialog handlers that hold a Ref belong to the Reader's
    // own checks: a strong reference would keep the Reader alive through itself.
    std::weak_ptr<Reader> reader;
    fprint::Id id;
  };
  // Travels with a call to fprintd until its answer, and unlike Ref keeps the Reader alive, so
  // that the queue hears how the call ended.
  struct Pending {
    std::shared_ptr<Reader> reader;
    fprint::Id id;
    fprint::Call call;
  };

  // The way in for what happens after a check was added. The returned orders may name other checks
  // than the one that had the input, so perform() looks each one up anew.
  void feed(fprint::Id id, const fprint::Input& input) {
    auto keep = shared_from_this();
    perform(queue_.on(id, input));
  }

  // Carries out each order in a fixed sequence: dialog, blocking undo calls, the next call, and
  // the answer last. An order for a check that is already gone is skipped.
  void perform(std::vector<fprint::Order> orders) {
    for (auto& order : orders) {
      auto it = checks_.find(order.check);
      if (it == checks_.end()) continue;
      Check& check = it->second;
      const fprint::Out& out = order.out;
      showDialog(order.check, check, out.dialog);
      for (fprint::Call call : out.undo) callNow(check, call);
      if (out.call != fprint::Call::None) send(order.check, check, out.call);
      if (!out.answer) continue;
      // The reply is moved out and the check tidied and erased before it runs, so that the reply
      // finds no half-finished check and may itself start a new one.
      auto reply = std::move(check.reply);
      tidy(check);
      checks_.erase(it);
      if (reply) reply(*out.answer);
    }
  }

  static const char* method(fprint::Call call) {
    switch (call) {
      case fprint::Call::Locate:
        return "GetDefaultDevice";
      case fprint::Call::Claim:
        return "Claim";
      case fprint::Call::VerifyStart:
        return "VerifyStart";
      case fprint::Call::VerifyStop:
        return "VerifyStop";
      case fprint::Call::Release:
        return "Release";
      case fprint::Call::None:
        break;
    }
    return nullptr;
  }

  // The empty name in Claim stands for the calling user, and "any" lets fprintd match whichever
  // enrolled finger is shown. The other calls take no arguments.
  static GVariant* arguments(fprint::Call call) {
    if (call == fprint::Call::Claim) return g_variant_new("(s)", "");
    if (call == fprint::Call::VerifyStart) return g_variant_new("(s)", "any");
    return nullptr;
  }

  static fprint::Input::Kind replyOf(fprint::Call call) {
    using K = fprint::Input::Kind;
    switch (call) {
      case fprint::Call::Locate:
        return K::Located;
      case fprint::Call::Claim:
        return K::Claimed;
      case fprint::Call::VerifyStart:
        return K::Started;
      case fprint::Call::VerifyStop:
        return K::Stopped;
      default:
        return K::Released;
    }
  }

  void send(fprint::Id id, Check& check, fprint::Call call) {
    // Nothing to ask (GIO complains when a closed connection is asked to
    // watch for signals): the call fails, from the main loop, never from
    // inside evaluate().
    if (!check.bus || g_dbus_connection_is_closed(check.bus)) {
      auto* pending = new Pending{shared_from_this(), id, call};
      g_idle_add_full(
          G_PRIORITY_DEFAULT,
          +[](gpointer data) -> gboolean {
            auto* p = static_cast<Pending*>(data);
            p->reader->feed(p->id, {replyOf(p->call), false});
            return G_SOURCE_REMOVE;
          },
          pending, +[](gpointer data) { delete static_cast<Pending*>(data); });
      return;
    }
    const bool locate = call == fprint::Call::Locate;
    if (locate) {
      // fprintd going away mid-check would leave us waiting for a status forever.
      check.ownerWatch = g_dbus_connection_signal_subscribe(
          check.bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
          "/org/freedesktop/DBus", service, G_DBUS_SIGNAL_FLAGS_NONE, &Reader::onOwnerChanged,
          new Ref{weak_from_this(), id}, &dropRef);
      check.locating = g_cancellable_new();
    }
    if (call == fprint::Call::Claim && !check.statusWatch) {
      // Subscribed before VerifyStart so that no status can slip past.
      check.statusWatch = g_dbus_connection_signal_subscribe(
          check.bus, service, deviceInterface, "VerifyStatus", check.device.c_str(), nullptr,
          G_DBUS_SIGNAL_FLAGS_NONE, &Reader::onStatus, new Ref{weak_from_this(), id}, &dropRef);
    }
    g_dbus_connection_call(check.bus, service, locate ? managerPath : check.device.c_str(),
                           locate ? managerInterface : deviceInterface, method(call), arguments(call),
                           locate ? G_VARIANT_TYPE("(o)") : nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           locate ? check.locating : nullptr, &Reader::answered,
                           new Pending{shared_from_this(), id, call});
  }

  static void answered(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (error) {
      // No reader, or one claimed elsewhere, is expected; anything else is worth a word.
      const bool expected =
          g_dbus_error_is_remote_error(error) || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
      if (expected)
        g_debug("fprintd: %s failed: %s", method(pending->call), error->message);
      else
        g_warning("fprintd: %s failed: %s", method(pending->call), error->message);
    }
    Reader& reader = *pending->reader;
    auto it = reader.checks_.find(pending->id);
    if (it != reader.checks_.end() && pending->call == fprint::Call::Locate) {
      g_clear_object(&it->second.locating);
      if (value) {
        const char* path = nullptr;
        g_variant_get(value, "(&o)", &path);
        it->second.device = path;
      }
    }
    reader.feed(pending->id, {replyOf(pending->call), value != nullptr});
  }

  // Undoing as the owner goes: blocks, once per call; errors change nothing.
  void callNow(Check& check, fprint::Call call) {
    if (check.locating) g_cancellable_cancel(check.locating);
    if (!check.bus || g_dbus_connection_is_closed(check.bus) || check.device.empty()) return;
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        check.bus, service, check.device.c_str(), deviceInterface, method(call), arguments(call), nullptr,
        G_DBUS_CALL_FLAGS_NONE, tidyTimeoutMs, nullptr, nullptr);
  }

  void tidy(Check& check) {
    if (check.locating) {
      g_cancellable_cancel(check.locating);
      g_clear_object(&check.locating);
    }
    if (check.ownerWatch) g_dbus_connection_signal_unsubscribe(check.bus, std::exchange(check.ownerWatch, 0));
    if (check.statusWatch)
      g_dbus_connection_signal_unsubscribe(check.bus, std::exchange(check.statusWatch, 0));
    closeDialog(check);
    g_clear_object(&check.bus);
  }

  static void dropRef(gpointer data) { delete static_cast<Ref*>(data); }

  static void onStatus(GDBusConnection*, const char*, const char*, const char*, const char*,
                       GVariant* parameters, gpointer data) {
    auto* ref = static_cast<Ref*>(data);
    auto reader = ref->reader.lock();
    // g_variant_get() demands a matching type, so a signal of another shape is dropped before it
    // is unpacked.
    if (!reader || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sb)"))) return;
    const char* result = nullptr;
    gboolean done = FALSE;
    g_variant_get(parameters, "(&sb)", &result, &done);
    reader->feed(ref->id, fprint::Input::status(result, done));
  }

  static void onOwnerChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                             GVariant* parameters, gpointer data) {
    auto* ref = static_cast<Ref*>(data);
    auto reader = ref->reader.lock();
    if (!reader || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return;
    const char *name = nullptr, *before = nullptr, *after = nullptr;
    // With before ":1.42" and after "" the service has left and the check is told; with before ""
    // and after ":1.42" it has just started and nothing is fed.
    g_variant_get(parameters, "(&s&s&s)", &name, &before, &after);
    // An owner appearing is fprintd being activated; only its leaving matters.
    if (*before && !*after) reader->feed(ref->id, fprint::Input::vanished());
  }

  void showDialog(fprint::Id id, Check& check, const fprint::Dialog& dialog) {
    switch (dialog.what) {
      case fprint::Dialog::Do::Show:
        return openDialog(id, check, dialog);
      case fprint::Dialog::Do::Hint:
        return setHint(check, dialog.text);
      case fprint::Dialog::Do::Close:
        return closeDialog(check);
      case fprint::Dialog::Do::Nothing:
        return;
    }
  }

  // Without a display the check runs unseen.
  void openDialog(fprint::Id id, Check& check, const fprint::Dialog& content) {
    if (quitting_ || check.dialog || !gdk_display_get_default()) return;
    const Ref ref{weak_from_this(), id};
    check.dialog = std::make_unique<UnlockDialog>(parent_ ? parent_() : nullptr, content.text,
                                                  _(content.button.c_str()), [ref] {
                                                    if (auto reader = ref.reader.lock())
                                                      reader->feed(ref.id, fprint::Input::cancelled());
                                                  });
    if (!content.hint.empty()) check.dialog->hint(content.hint);
  }

  static void setHint(Check& check, const std::string& text) {
    if (check.dialog) check.dialog->hint(text);
  }

  static void closeDialog(Check& check) { check.dialog.reset(); }

  std::function<GtkWindow*()> parent_;
  fprint::Queue queue_;
  std::map<fprint::Id, Check> checks_;
  bool quitting_ = false;
};

}  // namespace

struct FprintBiometry::Impl {
  GDBusConnection* bus = nullptr;
  std::shared_ptr<Reader> reader;
  std::shared_ptr<fprintd::Probe> primed;  // started early, for the first read of kind()

  // The system bus is connected at first use; without one, retried at the next.
  GDBusConnection* connection() {
    // This connects synchronously and blocks the caller; a failure leaves the pointer null, which
    // callers must expect.
    if (!bus) bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    return bus;
  }
};

FprintBiometry::FprintBiometry(GDBusConnection* bus, std::function<GtkWindow*()> parent)
    : impl_(std::make_unique<Impl>()) {
  // A given connection is shared by taking a reference; with null, connecting is put off until it
  // is needed.
  if (bus) impl_->bus = G_DBUS_CONNECTION(g_object_ref(bus));
  impl_->reader = std::make_shared<Reader>(std::move(parent));
}

FprintBiometry::~FprintBiometry() {
  // Calls on their way may keep the Reader alive beyond this point, so it is told to stop instead
  // of relying on its destructor.
  impl_->reader->quit();
  g_clear_object(&impl_->bus);
}

void FprintBiometry::prime() { impl_->primed = fprintd::startProbe(impl_->bus); }

void FprintBiometry::askKind(std::function<void(std::optional<std::string>)> done) const {
  auto probe = fprintd::startProbe(impl_->bus);
  // The probe runs its waiting list itself, so it is alive then.
  probe->waiting.push_back([probe = probe.get(), done = std::move(done)] { done(probe->kind); });
}

// Runs the callback at once if nothing was primed or the answer is already in, so callers must be
// ready for it to come before this returns.
void FprintBiometry::whenPrimed(std::function<void()> then) {
  if (impl_->primed && !impl_->primed->done)
    impl_->primed->waiting.push_back(std::move(then));
  else
    then();
}

std::optional<std::string> FprintBiometry::kind() const {
  if (auto p = std::exchange(impl_->primed, nullptr); p && p->done) {
    if (!impl_->bus && p->bus) impl_->bus = G_DBUS_CONNECTION(g_object_ref(p->bus));
    return p->kind;
  }
  GDBusConnection* bus = impl_->connection();
  return bus ? fprintd::readKind(bus) : std::nullopt;
}

void FprintBiometry::cancelAll() { impl_->reader->cancelAll(); }

void FprintBiometry::evaluate(const std::string& reason, const std::string& cancelTitle,
                              std::function<void(bool success)> reply) {
  // The connection may be null here; the Reader turns that into a failed call instead of refusing
  // the check.
  impl_->reader->evaluate(impl_->connection(), reason, cancelTitle, std::move(reply));
}

}  // namespace velmora::gtk
