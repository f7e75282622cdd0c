#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/Vault.hpp"

namespace velmora::gtk {
namespace {

constexpr const char* service = "net.reactivated.Fprint";
constexpr const char* managerPath = "/net/reactivated/Fprint/Manager";
constexpr const char* managerInterface = "net.reactivated.Fprint.Manager";
constexpr const char* deviceInterface = "net.reactivated.Fprint.Device";
// kind() blocks the main loop, so it must not wait long; fprintd is
// bus-activated, so auto-start stays allowed.
constexpr int probeTimeoutMs = 1500;
// Tidying up as the owner goes away blocks too, once per call.
constexpr int tidyTimeoutMs = 2000;

// What to tell the user while fprintd keeps listening.
const char* hintFor(const char* status) {
  if (g_str_equal(status, "verify-retry-scan")) return "The reader could not read your finger. Try again.";
  if (g_str_equal(status, "verify-swipe-too-short")) return "The swipe was too short. Try again.";
  if (g_str_equal(status, "verify-finger-not-centered"))
    return "Your finger was not centered on the reader. Try again.";
  if (g_str_equal(status, "verify-remove-and-retry")) return "Lift your finger and touch the reader again.";
  if (g_str_equal(status, "verify-no-match")) return "Not recognized. Try again.";
  return "Try again.";
}

// One check: locate the default reader, claim it, verify, then stop and
// release it before answering. Keeps itself alive until it has tidied up,
// which may be after its FprintBiometry is gone.
class Check final : public std::enable_shared_from_this<Check> {
 public:
  Check(GDBusConnection* bus, std::string reason, std::string cancelTitle, std::function<GtkWindow*()> parent,
        std::function<void(bool)> reply)
      : bus_(bus ? G_DBUS_CONNECTION(g_object_ref(bus)) : nullptr),
        reason_(std::move(reason)),
        cancelTitle_(std::move(cancelTitle)),
        parent_(std::move(parent)),
        reply_(std::move(reply)) {}

  ~Check() {
    unsubscribe();
    closeDialog();
    g_clear_object(&locating_);
    g_clear_object(&bus_);
  }

  void begin() {
    self_ = shared_from_this();
    // Nothing to ask (GIO complains when a closed connection is asked to watch
    // for signals). Answered from the main loop, never from inside evaluate().
    if (!bus_ || g_dbus_connection_is_closed(bus_)) {
      busy_ = true;
      auto* keep = new std::shared_ptr<Check>(self_);
      g_idle_add_full(
          G_PRIORITY_DEFAULT,
          +[](gpointer data) -> gboolean {
            auto& check = **static_cast<std::shared_ptr<Check>*>(data);
            check.busy_ = false;
            check.decide(false);
            return G_SOURCE_REMOVE;
          },
          keep, +[](gpointer data) { delete static_cast<std::shared_ptr<Check>*>(data); });
      return;
    }
    // fprintd going away mid-check would leave us waiting for a status forever.
    ownerWatch_ = g_dbus_connection_signal_subscribe(bus_, "org.freedesktop.DBus", "org.freedesktop.DBus",
                                                     "NameOwnerChanged", "/org/freedesktop/DBus", service,
                                                     G_DBUS_SIGNAL_FLAGS_NONE, &Check::onOwnerChanged,
                                                     new std::weak_ptr<Check>(self_), &Check::dropWeak);
    locating_ = g_cancellable_new();
    call(managerPath, managerInterface, "GetDefaultDevice", nullptr, G_VARIANT_TYPE("(o)"), &Check::located,
         locating_);
  }

  // The owner is going away, most often as the app quits, when no main loop
  // turn may follow: stop and release the reader before returning, then answer.
  void abandon() {
    auto keep = shared_from_this();
    abandoned_ = true;
    parent_ = nullptr;
    if (locating_) g_cancellable_cancel(locating_);
    decide(false);
    undoNow();
    answer(false);
  }

 private:
  using Step = void (Check::*)(GVariant* value);
  struct Pending {
    std::shared_ptr<Check> check;
    Step next;
  };

  void call(const char* path, const char* interface, const char* method, GVariant* args,
            const GVariantType* replyType, Step next, GCancellable* cancellable = nullptr) {
    busy_ = true;
    inFlight_ = method;
    g_dbus_connection_call(bus_, service, path, interface, method, args, replyType, G_DBUS_CALL_FLAGS_NONE,
                           -1, cancellable, &Check::answered, new Pending{shared_from_this(), next});
  }

  static void answered(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GVariant* value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    Check& check = *pending->check;
    check.busy_ = false;
    check.inFlight_ = {};
    (check.*pending->next)(value);
    if (value) g_variant_unref(value);
  }

  void located(GVariant* value) {
    g_clear_object(&locating_);
    if (!value || outcome_ || g_dbus_connection_is_closed(bus_)) return decide(false);
    const char* path = nullptr;
    g_variant_get(value, "(&o)", &path);
    device_ = path;
    // Subscribed before VerifyStart so that no status can slip past.
    statusWatch_ = g_dbus_connection_signal_subscribe(
        bus_, service, deviceInterface, "VerifyStatus", device_.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &Check::onStatus, new std::weak_ptr<Check>(self_), &Check::dropWeak);
    call(device_.c_str(), deviceInterface, "Claim", g_variant_new("(s)", ""), nullptr, &Check::claimed);
  }

  void claimed(GVariant* value) {
    // A refused claim (another check, another program) holds nothing of ours.
    if (!value) return decide(false);
    claimed_ = true;
    if (outcome_ || gone_) return advance();
    startSent_ = true;
    call(device_.c_str(), deviceInterface, "VerifyStart", g_variant_new("(s)", "any"), nullptr,
         &Check::started);
  }

  void started(GVariant* value) {
    if (!value) return decide(false);
    started_ = true;
    if (!outcome_) showDialog();
    advance();
  }

  void tidied(GVariant*) { advance(); }  // errors change nothing: the answer is decided

  void status(const char* result, bool done) {
    if (!startSent_ || outcome_) return;
    if (!done) return hint(hintFor(result));
    decide(g_str_equal(result, "verify-match"));
  }

  void decide(bool success) {
    if (!outcome_) {
      outcome_ = success;
      closeDialog();
    }
    advance();
  }

  // Undoes what was done, one call at a time, then answers.
  void advance() {
    if (busy_ || !outcome_ || finished_) return;
    if (started_ && !gone_) {
      started_ = false;
      return call(device_.c_str(), deviceInterface, "VerifyStop", nullptr, nullptr, &Check::tidied);
    }
    if (claimed_ && !gone_) {
      claimed_ = false;
      return call(device_.c_str(), deviceInterface, "Release", nullptr, nullptr, &Check::tidied);
    }
    finished_ = true;
    unsubscribe();
    closeDialog();
    answer(*outcome_);
    self_.reset();
  }

  // What advance() would undo, at once and in order after any call on its
  // way (a bus keeps one sender's messages in order). The calls in flight
  // still answer later, if a loop runs, and find nothing left to undo.
  void undoNow() {
    if (gone_ || !bus_ || g_dbus_connection_is_closed(bus_)) return;
    const bool stop = started_ || inFlight_ == "VerifyStart";
    const bool release = claimed_ || inFlight_ == "Claim";
    for (const char* method : {stop ? "VerifyStop" : nullptr, release ? "Release" : nullptr}) {
      if (!method) continue;
      GVariant* reply =
          g_dbus_connection_call_sync(bus_, service, device_.c_str(), deviceInterface, method, nullptr,
                                      nullptr, G_DBUS_CALL_FLAGS_NONE, tidyTimeoutMs, nullptr, nullptr);
      if (reply) g_variant_unref(reply);
    }
    started_ = claimed_ = false;
    gone_ = true;
    // A call already on its way (a Release) leaves before the process may exit.
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }

  void answer(bool success) {
    if (!reply_) return;
    auto reply = std::move(reply_);
    reply_ = nullptr;
    reply(success);
  }

  void unsubscribe() {
    if (ownerWatch_) g_dbus_connection_signal_unsubscribe(bus_, std::exchange(ownerWatch_, 0));
    if (statusWatch_) g_dbus_connection_signal_unsubscribe(bus_, std::exchange(statusWatch_, 0));
  }

  static void dropWeak(gpointer data) { delete static_cast<std::weak_ptr<Check>*>(data); }

  static void onStatus(GDBusConnection*, const char*, const char*, const char*, const char*,
                       GVariant* parameters, gpointer data) {
    auto check = static_cast<std::weak_ptr<Check>*>(data)->lock();
    if (!check || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sb)"))) return;
    const char* result = nullptr;
    gboolean done = FALSE;
    g_variant_get(parameters, "(&sb)", &result, &done);
    check->status(result, done);
  }

  static void onOwnerChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                             GVariant* parameters, gpointer data) {
    auto check = static_cast<std::weak_ptr<Check>*>(data)->lock();
    if (!check || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return;
    const char *name = nullptr, *before = nullptr, *after = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, &before, &after);
    // An owner appearing is fprintd being activated; only its leaving matters.
    if (*before && !*after) {
      check->gone_ = true;
      check->decide(false);
    }
  }

  // fprintd has no interface of its own; without a display the check runs unseen.
  void showDialog() {
    if (abandoned_ || dialog_ || !gdk_display_get_default()) return;
    GtkWindow* parent = parent_ ? parent_() : nullptr;
    dialog_ = GTK_WINDOW(gtk_window_new());
    gtk_window_set_title(dialog_, "Velmora");
    gtk_window_set_modal(dialog_, TRUE);
    gtk_window_set_resizable(dialog_, FALSE);
    gtk_window_set_destroy_with_parent(dialog_, TRUE);
    if (parent) gtk_window_set_transient_for(dialog_, parent);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_top(box, 24);
    gtk_widget_set_margin_bottom(box, 18);
    gtk_widget_set_margin_start(box, 24);
    gtk_widget_set_margin_end(box, 24);

    const std::string prompt =
        reason_.empty() ? "Touch the fingerprint reader" : "Touch the fingerprint reader to " + reason_;
    GtkWidget* heading = gtk_label_new(prompt.c_str());
    gtk_label_set_wrap(GTK_LABEL(heading), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(heading), 40);
    gtk_label_set_justify(GTK_LABEL(heading), GTK_JUSTIFY_CENTER);
    gtk_widget_add_css_class(heading, "title-4");
    gtk_box_append(GTK_BOX(box), heading);

    hint_ = GTK_LABEL(gtk_label_new(nullptr));
    gtk_label_set_wrap(hint_, TRUE);
    gtk_label_set_max_width_chars(hint_, 40);
    gtk_label_set_justify(hint_, GTK_JUSTIFY_CENTER);
    gtk_widget_add_css_class(GTK_WIDGET(hint_), "dim-label");
    gtk_widget_set_visible(GTK_WIDGET(hint_), FALSE);
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(hint_));

    GtkWidget* cancel = gtk_button_new_with_label(cancelTitle_.c_str());
    gtk_widget_set_halign(cancel, GTK_ALIGN_END);
    gtk_widget_set_margin_top(cancel, 6);
    g_signal_connect(cancel, "clicked",
                     G_CALLBACK(+[](GtkButton*, gpointer data) { static_cast<Check*>(data)->dismissed(); }),
                     this);
    gtk_box_append(GTK_BOX(box), cancel);
    gtk_window_set_child(dialog_, box);

    GtkEventController* keys = gtk_shortcut_controller_new();
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(keys),
        gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
                         gtk_named_action_new("window.close")));
    gtk_widget_add_controller(GTK_WIDGET(dialog_), keys);

    g_signal_connect(dialog_, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
                       static_cast<Check*>(data)->dismissed();
                       return TRUE;
                     }),
                     this);
    // Destroyed with its parent window: the user can no longer touch or cancel.
    g_signal_connect(dialog_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       auto* check = static_cast<Check*>(data);
                       check->dialog_ = nullptr;
                       check->hint_ = nullptr;
                       check->dismissed();
                     }),
                     this);
    gtk_window_set_focus(dialog_, cancel);
    gtk_window_present(dialog_);
  }

  void dismissed() {
    auto keep = shared_from_this();
    decide(false);
  }

  void hint(const char* text) {
    if (!hint_) return;
    gtk_label_set_text(hint_, text);
    gtk_widget_set_visible(GTK_WIDGET(hint_), TRUE);
  }

  void closeDialog() {
    if (!dialog_) return;
    GtkWindow* dialog = std::exchange(dialog_, nullptr);
    hint_ = nullptr;
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_window_destroy(dialog);
  }

  GDBusConnection* bus_;
  std::string reason_;
  std::string cancelTitle_;
  std::function<GtkWindow*()> parent_;
  std::function<void(bool)> reply_;
  std::shared_ptr<Check> self_;

  std::string device_;
  GCancellable* locating_ = nullptr;
  guint ownerWatch_ = 0;
  guint statusWatch_ = 0;
  GtkWindow* dialog_ = nullptr;
  GtkLabel* hint_ = nullptr;

  std::optional<bool> outcome_;
  bool busy_ = false;       // a call is on its way; its answer moves on
  std::string_view inFlight_;  // the method of that call
  bool claimed_ = false;    // Claim succeeded and Release is not yet sent
  bool startSent_ = false;  // statuses before this are not ours
  bool started_ = false;    // VerifyStart succeeded and VerifyStop is not yet sent
  bool gone_ = false;       // fprintd left the bus, or all was undone at once: nothing to undo
  bool abandoned_ = false;
  bool finished_ = false;
};


// One reading of kind() without waiting on the bus; `waiting` runs once the
// answer is in.
struct Probe {
  GDBusConnection* bus = nullptr;
  bool done = false;
  std::optional<std::string> kind;
  std::vector<std::function<void()>> waiting;
  ~Probe() { g_clear_object(&bus); }

  void finish(std::optional<std::string> k) {
    kind = std::move(k);
    done = true;
    for (auto& f : std::exchange(waiting, {})) f();
  }
};

std::optional<std::string> kindFrom(GVariant* fingers) {
  GVariant* list = g_variant_get_child_value(fingers, 0);
  const bool enrolled = g_variant_n_children(list) > 0;
  g_variant_unref(list);
  if (!enrolled) return std::nullopt;
  return "Touch ID";
}

using ProbeRef = std::shared_ptr<Probe>;

void onFingers(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ProbeRef> p(static_cast<ProbeRef*>(data));
  GVariant* fingers = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  (*p)->finish(fingers ? kindFrom(fingers) : std::nullopt);
  if (fingers) g_variant_unref(fingers);
}

void onDevice(GObject* bus, GAsyncResult* result, gpointer data) {
  GVariant* device = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  if (!device) {
    std::unique_ptr<ProbeRef> p(static_cast<ProbeRef*>(data));
    return (*p)->finish(std::nullopt);
  }
  const char* path = nullptr;
  g_variant_get(device, "(&o)", &path);
  g_dbus_connection_call(G_DBUS_CONNECTION(bus), service, path, deviceInterface, "ListEnrolledFingers",
                         g_variant_new("(s)", ""), G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, probeTimeoutMs,
                         nullptr, onFingers, data);
  g_variant_unref(device);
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

std::shared_ptr<Probe> startProbe(GDBusConnection* bus) {
  auto* p = new ProbeRef(std::make_shared<Probe>());
  auto probe = *p;
  if (bus) {
    probe->bus = G_DBUS_CONNECTION(g_object_ref(bus));
    askDevice(p);
  } else {
    g_bus_get(G_BUS_TYPE_SYSTEM, nullptr, onBus, p);
  }
  return probe;
}

}  // namespace

struct FprintBiometry::Impl {
  GDBusConnection* bus = nullptr;
  std::function<GtkWindow*()> parent;
  std::vector<std::weak_ptr<Check>> checks;
  std::shared_ptr<Probe> primed;  // started early, for the first read of kind()

  // The system bus is connected at first use; without one, retried at the next.
  GDBusConnection* connection() {
    if (!bus) bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    return bus;
  }
};

FprintBiometry::FprintBiometry(GDBusConnection* bus, std::function<GtkWindow*()> parent)
    : impl_(std::make_unique<Impl>()) {
  if (bus) impl_->bus = G_DBUS_CONNECTION(g_object_ref(bus));
  impl_->parent = std::move(parent);
}

FprintBiometry::~FprintBiometry() {
  auto checks = std::move(impl_->checks);
  for (auto& weak : checks)
    if (auto check = weak.lock()) check->abandon();
  g_clear_object(&impl_->bus);
}

void FprintBiometry::prime() { impl_->primed = startProbe(impl_->bus); }

void FprintBiometry::askKind(std::function<void(std::optional<std::string>)> done) const {
  auto probe = startProbe(impl_->bus);
  // The probe runs its waiting list itself, so it is alive then.
  probe->waiting.push_back([probe = probe.get(), done = std::move(done)] { done(probe->kind); });
}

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
  if (!bus) return std::nullopt;
  GVariant* device = g_dbus_connection_call_sync(bus, service, managerPath, managerInterface,
                                                 "GetDefaultDevice", nullptr, G_VARIANT_TYPE("(o)"),
                                                 G_DBUS_CALL_FLAGS_NONE, probeTimeoutMs, nullptr, nullptr);
  if (!device) return std::nullopt;
  const char* path = nullptr;
  g_variant_get(device, "(&o)", &path);
  GVariant* fingers = g_dbus_connection_call_sync(bus, service, path, deviceInterface, "ListEnrolledFingers",
                                                  g_variant_new("(s)", ""), G_VARIANT_TYPE("(as)"),
                                                  G_DBUS_CALL_FLAGS_NONE, probeTimeoutMs, nullptr, nullptr);
  g_variant_unref(device);
  if (!fingers) return std::nullopt;
  auto k = kindFrom(fingers);
  g_variant_unref(fingers);
  return k;
}

void FprintBiometry::evaluate(const std::string& reason, const std::string& cancelTitle,
                              std::function<void(bool success)> reply) {
  std::erase_if(impl_->checks, [](const std::weak_ptr<Check>& weak) { return weak.expired(); });
  auto check =
      std::make_shared<Check>(impl_->connection(), reason, cancelTitle, impl_->parent, std::move(reply));
  impl_->checks.push_back(check);
  check->begin();
}

}  // namespace velmora::gtk
