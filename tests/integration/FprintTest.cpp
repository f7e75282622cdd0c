// FprintBiometry against the fake fprintd on a private bus. Run under
// run-with-fprint.sh; without a display the dialog cases skip.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/FprintBiometry.hpp"

// Last: Xlib's macros (None, Bool) break GoogleTest's headers.
#include <gdk/x11/gdkx.h>

namespace {

using velmora::gtk::FprintBiometry;

// The first and third names are those fprintd has on a real system, and the code under test uses
// them too. The mock interface carries the controls by which a case arranges the fake and reads
// back its calls.
constexpr const char* fprintd = "net.reactivated.Fprint";
constexpr const char* managerPath = "/net/reactivated/Fprint/Manager";
constexpr const char* deviceInterface = "net.reactivated.Fprint.Device";
constexpr const char* mockInterface = "org.freedesktop.DBus.Mock";

using Step = std::pair<std::string, bool>;  // a VerifyStatus: result, done
using Calls = std::vector<std::string>;

// What one attempt leaves in the fake's record, the same list as attempts(1). The quotes belong to
// the text, because the arguments are printed as GVariant text.
const Calls fullCycle = {"Claim('')", "VerifyStart('any')", "VerifyStop()", "Release()"};

// One claim, and a verify started and stopped for each attempt.
Calls attempts(int count) {
  // For a count of 2 the list is Claim, VerifyStart, VerifyStop, VerifyStart, VerifyStop, Release:
  // the claim is held across the attempts and not taken anew for each.
  Calls calls{"Claim('')"};
  for (int i = 0; i < count; ++i) {
    calls.push_back("VerifyStart('any')");
    calls.push_back("VerifyStop()");
  }
  calls.push_back("Release()");
  return calls;
}

// Set in main() before any case runs and compared in the answer callback.
GThread* mainThread = nullptr;

// GDK has a default display only once main() has initialised GTK with one, so this is false for
// the whole run when DISPLAY is unset.
bool haveDisplay() { return gdk_display_get_default() != nullptr; }

// Every wait is for an event; a case that never sees it is ended by ctest.
void until(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

// Lets a unique_ptr give back its GObject reference. The pointer must own a reference of its own,
// as the one returned by a connection constructor does.
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Connection = std::unique_ptr<GDBusConnection, ObjectUnref>;

// Each call opens a new connection with its own unique name on the bus. That is how the fixture
// gets two separate clients: the sensor under test and another program. The result is null when
// the variable is unset or the connection fails, and the fixture turns that into a failure with a
// hint.
Connection connectToTestBus() {
  const char* address = g_getenv("VELMORA_TEST_FPRINT_BUS");
  if (!address) return nullptr;
  return Connection(g_dbus_connection_new_for_address_sync(
      address,
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr));
}

// The variant returned is floating: the g_variant_new() call it is passed to takes it over, so
// callers do not unref it.
GVariant* strings(const std::vector<std::string>& items) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const auto& item : items) g_variant_builder_add(&builder, "s", item.c_str());
  return g_variant_builder_end(&builder);
}

// The fake fprintd's controls, and the reader as used by another program.
class Fake {
 public:
  // Looks up the unique name behind the well-known one while the fake still owns it. If nobody
  // owns it the call fails, owner_ stays empty and found() is false.
  explicit Fake(GDBusConnection* bus) : bus_(bus) {
    GVariant* owner = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
        g_variant_new("(s)", fprintd), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!owner) return;
    const char* name = nullptr;
    // The & makes name point into the reply, so it has to be copied into owner_ before the reply
    // is released.
    g_variant_get(owner, "(&s)", &name);
    owner_ = name;
    g_variant_unref(owner);
  }

  bool found() const { return !owner_.empty(); }
  const std::string& owner() const { return owner_; }

  // The fake outlives a single case, and the cases compare its whole call record, so SetUp runs
  // this before a case arranges anything.
  void reset() {
    unref(control(managerPath, "Reset", nullptr));
    unref(control(managerPath, "ClearCalls", nullptr));
  }

  // Returns the new reader's object path, which the other controls and calls() take. An empty path
  // means the control failed, and control() has already recorded the failure.
  std::string addDevice(const std::vector<std::string>& fingers) {
    GVariant* reply = control(managerPath, "AddDevice", g_variant_new("(@as)", strings(fingers)));
    if (!reply) return {};
    const char* path = nullptr;
    // The path is borrowed from the reply and copied before the unref.
    g_variant_get(reply, "(&o)", &path);
    std::string result = path;
    g_variant_unref(reply);
    return result;
  }

  void setEnrolled(const std::string& device, const std::vector<std::string>& fingers) {
    unref(control(managerPath, "SetEnrolled", g_variant_new("(o@as)", device.c_str(), strings(fingers))));
  }

  void setEmptyListAnswer(const std::string& device, bool error) {
    unref(control(managerPath, "SetEmptyListAnswer", g_variant_new("(ob)", device.c_str(), error)));
  }

  void setScript(const std::string& device, const std::vector<Step>& steps) {
    GVariantBuilder builder;
    // The builder is given the full type, so an empty list of steps still makes a valid value.
    // Cases use an empty script for a reader that stays silent until emitStatus().
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(sb)"));
    for (const auto& [result, done] : steps) g_variant_builder_add(&builder, "(sb)", result.c_str(), done);
    unref(control(managerPath, "SetVerifyScript",
                  g_variant_new("(o@a(sb))", device.c_str(), g_variant_builder_end(&builder))));
  }

  // A script for each VerifyStart in turn, the last for all after it.
  void setScripts(const std::string& device, const std::vector<std::vector<Step>>& rounds) {
    // The outer array holds one inner array for each round. The open and close calls must pair up
    // in each turn, or the builder cannot be ended. The outer order is the order of the
    // VerifyStart calls.
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("aa(sb)"));
    for (const auto& steps : rounds) {
      g_variant_builder_open(&builder, G_VARIANT_TYPE("a(sb)"));
      for (const auto& [result, done] : steps) g_variant_builder_add(&builder, "(sb)", result.c_str(), done);
      g_variant_builder_close(&builder);
    }
    unref(control(managerPath, "SetVerifyScripts",
                  g_variant_new("(o@aa(sb))", device.c_str(), g_variant_builder_end(&builder))));
  }

  // A status sent now, as a finger on the reader would.
  void emitStatus(const std::string& device, const std::string& result, bool done) {
    // The control takes the signal's arguments as an array of variants, so the string and the
    // Boolean are each boxed first. The "sb" passed beside them gives the signature of the signal
    // to send.
    GVariant* args[] = {g_variant_new_variant(g_variant_new_string(result.c_str())),
                        g_variant_new_variant(g_variant_new_boolean(done))};
    unref(control(device, "EmitSignal",
                  g_variant_new("(sss@av)", deviceInterface, "VerifyStatus", "sb",
                                g_variant_new_array(G_VARIANT_TYPE_VARIANT, args, 2))));
  }

  // The reader's calls, oldest first, as "Method(args)".
  Calls calls(const std::string& device) {
    Calls result;
    GVariant* reply = control(device, "GetCalls", nullptr);
    if (!reply) return result;
    GVariantIter* rows = nullptr;
    // Each row holds a time stamp, the method's name and its arguments as variants. The stamp is
    // read because the format needs a place for it, and is not used.
    g_variant_get(reply, "(a(tsav))", &rows);
    guint64 stamp = 0;
    const char* method = nullptr;
    GVariantIter* args = nullptr;
    // g_variant_iter_loop frees the previous row's values itself as long as the loop runs to its
    // end. Leaving it early with break or return would leak args, and the same holds for arg in
    // the inner loop.
    while (g_variant_iter_loop(rows, "(t&sav)", &stamp, &method, &args)) {
      std::string text = std::string(method) + "(";
      GVariant* arg = nullptr;
      bool first = true;
      while (g_variant_iter_loop(args, "v", &arg)) {
        // FALSE leaves out type annotations. An empty string prints as two single quotes, which
        // gives Claim('') as the expected lists spell it, and a call without arguments gives
        // Release().
        char* printed = g_variant_print(arg, FALSE);
        text += (first ? "" : ", ") + std::string(printed);
        g_free(printed);
        first = false;
      }
      result.push_back(text + ")");
    }
    g_variant_iter_free(rows);
    g_variant_unref(reply);
    return result;
  }

  // Waits for the reader's calls to satisfy `done`, looking again at each call.
  void waitForCalls(const std::string& device, const std::function<bool(const Calls&)>& done) {
    // Set by the signal handler below through a pointer to this local, so the subscription has to
    // end before the function returns.
    bool called = false;
    guint watch = g_dbus_connection_signal_subscribe(
        bus_, owner_.c_str(), mockInterface, "MethodCalled", device.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, gpointer data) {
          *static_cast<bool*>(data) = true;
        },
        &called, nullptr);
    // The subscription reaches the bus before this call does, so nothing is missed.
    while (!done(calls(device))) {
      until([&] { return called; });
      // Cleared before the record is read again. A call that arrives during that read sets it at a
      // later main loop turn, so the wait cannot sleep through it.
      called = false;
    }
    g_dbus_connection_signal_unsubscribe(bus_, watch);
  }

  // Looks at the whole record, so a call made earlier satisfies it at once. To wait for a second
  // VerifyStart, use waitForCalls() with a count.
  void waitForCall(const std::string& device, const std::string& call) {
    waitForCalls(device,
                 [&](const Calls& seen) { return std::find(seen.begin(), seen.end(), call) != seen.end(); });
  }

  void vanish() {
    unref(control(managerPath, "Vanish", nullptr));
    // Remembered so that TearDown can call reappear() after any case, and only one that left the
    // fake vanished sends the control.
    vanished_ = true;
  }
  void reappear() {
    if (vanished_) unref(control(managerPath, "Reappear", nullptr));
    vanished_ = false;
  }

  // Made over this object's own connection, which is not the sensor's. To the fake it is another
  // program taking the reader, and it is refused while the sensor holds the claim.
  bool claim(const std::string& device) { return use(device, "Claim", g_variant_new("(s)", "")); }
  bool release(const std::string& device) { return use(device, "Release", nullptr); }

 private:
  static void unref(GVariant* value) {
    if (value) g_variant_unref(value);
  }

  // Controls go to the fake's unique name, which outlives Vanish().
  GVariant* control(const std::string& path, const char* method, GVariant* args) {
    // The call takes over the floating args. The reply belongs to the caller, which either reads
    // it or hands it to unref(). A failed control fails the case but does not end it, so callers
    // have to cope with null.
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus_, owner_.c_str(), path.c_str(), mockInterface, method,
                                                  args, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) {
      ADD_FAILURE() << "fake fprintd " << method << ": " << error->message;
      g_error_free(error);
    }
    return reply;
  }

  bool use(const std::string& device, const char* method, GVariant* args) {
    // Goes to the well-known name and the reader's real interface, as any client would. A refusal
    // is one of the answers asked for here, so it comes back as false and records no failure.
    GVariant* reply =
        g_dbus_connection_call_sync(bus_, fprintd, device.c_str(), deviceInterface, method, args, nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    unref(reply);
    // The reply was released above, and only whether there was one is looked at now.
    return reply != nullptr;
  }

  // Borrowed from the fixture's other_, which is declared before fake_ and is therefore destroyed
  // after it.
  GDBusConnection* bus_;
  std::string owner_;
  bool vanished_ = false;
};

// Every window the test did not open itself.
std::vector<GtkWindow*> dialogs(const std::vector<GtkWindow*>& ours) {
  // Finds dialogs by exclusion, so a window a case opens itself must be put in the list passed in,
  // or it counts as a dialog. Without a display the result is empty.
  std::vector<GtkWindow*> found;
  if (!haveDisplay()) return found;
  GList* all = gtk_window_list_toplevels();
  for (GList* item = all; item; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (std::find(ours.begin(), ours.end(), window) == ours.end()) found.push_back(window);
  }
  // Frees the list's nodes only: GTK keeps the windows, and the pointers returned are borrowed.
  g_list_free(all);
  return found;
}

// Depth first, with the widget itself before its children, so labels and buttons come out in the
// order of the widget tree.
void collect(GtkWidget* widget, std::vector<GtkWidget*>& into) {
  into.push_back(widget);
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child))
    collect(child, into);
}

// What the dialog's content shows: its visible labels and the buttons laid out (a message dialog
// keeps a second row of the same buttons for narrow windows, unmapped).
struct Content {
  std::vector<std::string> labels;
  std::vector<GtkButton*> buttons;

  // Looks for a part of a label's text, so a case need not repeat the whole sentence. The match is
  // case-sensitive.
  bool shows(const std::string& fragment) const {
    return std::any_of(labels.begin(), labels.end(),
                       [&](const std::string& text) { return text.find(fragment) != std::string::npos; });
  }
};

Content contentOf(GtkWindow* dialog) {
  Content content;
  std::vector<GtkWidget*> widgets;
  if (GtkWidget* child = gtk_window_get_child(dialog)) collect(child, widgets);
  for (GtkWidget* widget : widgets) {
    // Mapped is stricter than visible and leaves out the second row of buttons, so one cancel
    // button counts as one.
    if (GTK_IS_BUTTON(widget) && gtk_widget_get_mapped(widget)) content.buttons.push_back(GTK_BUTTON(widget));
    // A button's own label is a GtkLabel too. Skipping labels with a button above them keeps the
    // cancel title out of the dialog's texts.
    if (GTK_IS_LABEL(widget) && gtk_widget_is_visible(widget) &&
        !gtk_widget_get_ancestor(widget, GTK_TYPE_BUTTON))
      content.labels.push_back(gtk_label_get_text(GTK_LABEL(widget)));
  }
  return content;
}

// What the callback saw at the moment it ran. The later checks read this record and not the
// present state, which may have moved on since then.
struct Answer {
  int count = 0;
  bool success = false;
  bool insideEvaluate = false;
  bool onMainThread = false;
  size_t dialogsOpen = 0;
};

// Holds the sensor's connection and a second one for the fake's controls, so that the fake sees
// two clients. With a display it also opens a parent window and counts those opened after it. A
// case arranges the reader through fake_, starts a check with evaluate(), waits for an event and
// then compares the answer and the reader's calls.
class Fprint : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = connectToTestBus();
    other_ = connectToTestBus();
    ASSERT_TRUE(bus_ && other_) << "no private bus in VELMORA_TEST_FPRINT_BUS; run under run-with-fprint.sh";
    fake_ = std::make_unique<Fake>(other_.get());
    ASSERT_TRUE(fake_->found()) << "the fake fprintd is not on the bus";
    fake_->reset();
    if (haveDisplay()) {
      parent_ = GTK_WINDOW(gtk_window_new());
      gtk_window_set_title(parent_, "Notes");
      gtk_window_present(parent_);
      // Before any check starts, so that the parent is never taken for a dialog.
      ours_->push_back(parent_);
      // Counts the windows opened from here on.
      opened_ = 0;
      // Adds up windows opened and ignores those closed. Two dialogs shown one after the other
      // leave opened_ at 2, though dialogs() finds one at a time.
      toplevels_ = g_signal_connect(gtk_window_get_toplevels(), "items-changed",
                                    G_CALLBACK(+[](GListModel*, guint, guint, guint added, gpointer data) {
                                      *static_cast<int*>(data) += int(added);
                                    }),
                                    &opened_);
    }
  }

  // Also runs when SetUp stopped early and after cases that destroyed the parent themselves, hence
  // the checks for null. The fake is brought back first, so that the next case finds it on the
  // bus.
  void TearDown() override {
    if (fake_) fake_->reappear();
    // The handler holds a pointer to opened_, which goes away with the fixture, and closing the
    // parent would call it once more.
    if (toplevels_) g_signal_handler_disconnect(gtk_window_get_toplevels(), toplevels_);
    if (parent_) gtk_window_destroy(parent_);
  }

  std::unique_ptr<FprintBiometry> biometry(GDBusConnection* bus) {
    // The parent is read when the function is called, not now. A case that destroys the window
    // sets parent_ to null and so hands out no dead pointer.
    return std::make_unique<FprintBiometry>(bus, [this] { return parent_; });
  }
  std::unique_ptr<FprintBiometry> biometry() { return biometry(bus_.get()); }

  std::shared_ptr<Answer> evaluate(FprintBiometry& sensor, const std::string& reason = "unlock your notes",
                                   const std::string& cancelTitle = "Use Password") {
    auto answer = std::make_shared<Answer>();
    // True only while evaluate() itself is on the stack, so a callback that runs inside the call
    // records insideEvaluate as true.
    auto evaluating = std::make_shared<bool>(true);
    // May come after this fixture is gone, so holds nothing of it.
    sensor.evaluate(reason, cancelTitle, [ours = ours_, answer, evaluating](bool success) {
      if (++answer->count > 1) ADD_FAILURE() << "answered " << answer->count << " times";
      answer->success = success;
      answer->insideEvaluate = *evaluating;
      answer->onMainThread = g_thread_self() == mainThread;
      // Counted inside the callback: a dialog that closes just after the answer would still show
      // up here.
      answer->dialogsOpen = dialogs(*ours).size();
    });
    *evaluating = false;
    return answer;
  }

  static void await(const std::shared_ptr<Answer>& answer) {
    // Returns at once if the answer has already come. It does not look at success, which is left
    // to the case.
    until([&] { return answer->count > 0; });
  }

  // Once, on the main thread, not from inside evaluate(), with no dialog left.
  static void expectWellAnswered(const Answer& answer) {
    EXPECT_EQ(answer.count, 1);
    EXPECT_FALSE(answer.insideEvaluate);
    EXPECT_TRUE(answer.onMainThread);
    EXPECT_EQ(answer.dialogsOpen, 0u);
  }

  // Returns once the sensor has seen every reply the fake sent it so far: the
  // fake answers in order, and GDBus runs reply callbacks in order.
  void settle() {
    // The ping goes out on the sensor's own connection, because replies are in order only within
    // one connection. Its target is the fake's unique name. The flag may live on the stack since
    // the function waits for the callback that writes it.
    bool answered = false;
    g_dbus_connection_call(
        bus_.get(), fake_->owner().c_str(), "/", "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          // An error counts as an answer too: the order of the replies matters here, not what this
          // one says.
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          if (reply) g_variant_unref(reply);
          *static_cast<bool*>(data) = true;
        },
        &answered);
    until([&] { return answered; });
  }

  // The dialog of a check whose reader is listening; null without a display.
  GtkWindow* awaitDialog(const std::string& device) {
    // The fake records VerifyStart before the sensor has its reply, and settle() closes that gap
    // so that the sensor has acted on the reply when the windows are counted.
    fake_->waitForCall(device, "VerifyStart('any')");
    settle();
    auto open = dialogs(*ours_);
    if (haveDisplay()) {
      // Does not end the case, so one that goes on to use the dialog asserts that it is not null.
      EXPECT_EQ(open.size(), 1u) << "one dialog while the reader listens";
    }
    return open.empty() ? nullptr : open.front();
  }

  // Claims the reader from the second connection, which fails if the sensor still holds it, and
  // gives it back. Both calls enter the fake's record, so compare calls() before calling this.
  void expectReaderFree(const std::string& device) {
    EXPECT_TRUE(fake_->claim(device)) << "the reader is still claimed";
    EXPECT_TRUE(fake_->release(device));
  }

  // Used by the sensor under test, while other_ belongs to the fake's controls. Closing or
  // blocking this one leaves the controls working.
  Connection bus_;
  Connection other_;
  std::unique_ptr<Fake> fake_;
  GtkWindow* parent_ = nullptr;
  // Shared with the answer callbacks, which may run after the fixture is gone and still need the
  // list to tell dialogs from the case's own windows.
  std::shared_ptr<std::vector<GtkWindow*>> ours_ = std::make_shared<std::vector<GtkWindow*>>();
  int opened_ = 0;
  gulong toplevels_ = 0;
};

// ---- kind()

struct KindCase {
  // One state of the readers and what kind() must say about it. arrange runs before the sensor is
  // made and returns the reader whose record is compared with readerCalls. An empty path skips
  // that comparison.
  const char* name;
  std::function<std::string(Fake&)> arrange;  // the reader whose calls are checked, if any
  std::optional<std::string> expected;
  Calls readerCalls;
};

const std::vector<KindCase> kindCases = {
    {"ReaderWithOneFinger",
     [](Fake& f) { return f.addDevice({"right-index-finger"}); },
     "Touch ID",
     {"ListEnrolledFingers('')"}},
    {"ReaderWithSeveralFingers",
     [](Fake& f) {
       return f.addDevice({"right-index-finger", "left-thumb"});
     },
     "Touch ID",
     {"ListEnrolledFingers('')"}},
    {"ReaderWithoutFingers",
     [](Fake& f) { return f.addDevice({}); },
     std::nullopt,
     {"ListEnrolledFingers('')"}},
    {"ReaderListingNoFingers",
     [](Fake& f) {
       // The same reader without fingers as in the row before, with the other setting for how an
       // empty list is answered. Both must give no kind.
       auto device = f.addDevice({});
       f.setEmptyListAnswer(device, false);
       return device;
     },
     std::nullopt,
     {"ListEnrolledFingers('')"}},
    {"NoReader", [](Fake&) { return std::string(); }, std::nullopt, {}},
    {"OnlyTheDefaultReaderCounts",
     [](Fake& f) {
       // The reader added first is the one the sensor is expected to ask. The second has a finger,
       // so a sensor that looked through all readers would wrongly find a kind here.
       auto device = f.addDevice({});
       f.addDevice({"right-index-finger"});
       return device;
     },
     std::nullopt,
     {"ListEnrolledFingers('')"}},
    {"FprintdNotRunning",
     [](Fake& f) {
       auto device = f.addDevice({"right-index-finger"});
       // The controls use the unique name, so the record can still be read after this and must be
       // empty.
       f.vanish();
       return device;
     },
     std::nullopt,
     {}},
};

class FprintKind : public Fprint, public ::testing::WithParamInterface<KindCase> {};

TEST_P(FprintKind, IsTouchIdOnlyWithAnEnrolledFingerOnTheDefaultReader) {
  const KindCase& c = GetParam();
  // Arranged before the sensor exists, so that nothing it does when it is made can see an earlier
  // state.
  const std::string device = c.arrange(*fake_);
  EXPECT_EQ(biometry()->kind(), c.expected);
  // The probe only asks: it never claims the reader.
  if (!device.empty()) {
    EXPECT_EQ(fake_->calls(device), c.readerCalls);
  }
}

// The row's name becomes part of the case's name, so it must be unique in the table and hold
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, FprintKind, ::testing::ValuesIn(kindCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One sensor lives through the whole list, so a kind it remembered from an earlier row would fail
// the next one.
TEST_F(Fprint, KindIsAskedAfreshEachTime) {
  auto sensor = biometry();
  // Filled by the row that plugs the reader in and used by the rows after it through their
  // reference captures. The rows are one sequence and cannot be put in another order.
  std::string device;
  struct Change {
    const char* what;
    std::function<void()> apply;
    std::optional<std::string> expected;
  };
  const std::vector<Change> changes = {
      {"no reader yet", [] {}, std::nullopt},
      {"reader plugged in", [&] { device = fake_->addDevice({"right-index-finger"}); }, "Touch ID"},
      {"finger deleted", [&] { fake_->setEnrolled(device, {}); }, std::nullopt},
      {"finger enrolled", [&] { fake_->setEnrolled(device, {"left-thumb"}); }, "Touch ID"},
      {"fprintd stopped", [&] { fake_->vanish(); }, std::nullopt},
      {"fprintd started", [&] { fake_->reappear(); }, "Touch ID"},
  };
  for (const auto& change : changes) {
    // Names the change in a failure's message, since every row fails at the same expectation.
    SCOPED_TRACE(change.what);
    change.apply();
    EXPECT_EQ(sensor->kind(), change.expected);
  }
}

// ---- evaluate(): the reader's answers

struct EvaluateCase {
  // One script for the reader and all that must follow from it: the answer, the exact calls and
  // whether a dialog was shown. The last three fields have defaults, so a plain row stops at
  // dialog, and a row that needs later has to spell out reader and heldByAnother before it.
  const char* name;
  std::vector<std::string> fingers;
  std::vector<Step> script;
  bool expected;
  // The whole record in order. The row without an enrolled finger expects Release straight after
  // VerifyStart, with no VerifyStop between them.
  Calls calls;
  bool dialog;  // shown while the reader listens
  bool reader = true;
  bool heldByAnother = false;
  std::vector<std::vector<Step>> later = {};  // the scripts of the attempts after the first
};

const std::vector<EvaluateCase> evaluateCases = {
    {"Match", {"right-index-finger"}, {{"verify-match", true}}, true, fullCycle, true},
    // A wrong finger tries again, three attempts in all.
    {"NoMatch", {"right-index-finger"}, {{"verify-no-match", true}}, false, attempts(3), true},
    {"NoMatchThenMatch",
     {"right-index-finger"},
     {{"verify-no-match", true}},
     true,
     attempts(2),
     true,
     true,
     false,
     {{{"verify-match", true}}}},
    {"TwoNoMatchesThenMatch",
     {"right-index-finger"},
     {{"verify-no-match", true}},
     true,
     attempts(3),
     true,
     true,
     false,
     {{{"verify-retry-scan", false}, {"verify-no-match", true}}, {{"verify-match", true}}}},
    {"NoMatchThenDisconnected",
     {"right-index-finger"},
     {{"verify-no-match", true}},
     false,
     attempts(2),
     true,
     true,
     false,
     {{{"verify-disconnected", true}}}},
    {"RetryScanThenMatch",
     {"right-index-finger"},
     {{"verify-retry-scan", false}, {"verify-match", true}},
     true,
     fullCycle,
     true},
    {"EveryRetryThenMatch",
     {"right-index-finger"},
     {{"verify-swipe-too-short", false},
      {"verify-finger-not-centered", false},
      {"verify-remove-and-retry", false},
      {"verify-no-match", false},
      {"verify-match", true}},
     true,
     fullCycle,
     true},
    {"RetryScanThenNoMatch",
     {"right-index-finger"},
     {{"verify-retry-scan", false}, {"verify-no-match", true}},
     false,
     attempts(3),
     true},
    {"Disconnected", {"right-index-finger"}, {{"verify-disconnected", true}}, false, fullCycle, true},
    {"UnknownError", {"right-index-finger"}, {{"verify-unknown-error", true}}, false, fullCycle, true},
    {"UnfamiliarFinalStatus",
     {"right-index-finger"},
     {{"verify-from-a-newer-fprintd", true}},
     false,
     fullCycle,
     true},
    {"NoEnrolledFinger",
     {},
     {{"verify-match", true}},
     false,
     {"Claim('')", "VerifyStart('any')", "Release()"},
     false},
    {"ClaimedByAnotherProgram",
     {"right-index-finger"},
     {{"verify-match", true}},
     false,
     {"Claim('')", "Claim('')"},
     false,
     true,
     true},
    {"NoReader", {}, {}, false, {}, false, false},
};

class FprintEvaluate : public Fprint, public ::testing::WithParamInterface<EvaluateCase> {};

TEST_P(FprintEvaluate, AnswersWhatTheReaderSaysAndReleasesIt) {
  const EvaluateCase& c = GetParam();
  std::string device;
  if (c.reader) {
    device = fake_->addDevice(c.fingers);
    // The last round serves any VerifyStart after it. NoMatch has one round, which answers all
    // three attempts. TwoNoMatchesThenMatch has three: a no-match, a retry and then a no-match,
    // and a match.
    std::vector<std::vector<Step>> rounds{c.script};
    rounds.insert(rounds.end(), c.later.begin(), c.later.end());
    fake_->setScripts(device, rounds);
  }
  if (c.heldByAnother) {
    // Taken from the second connection before the check starts. It is recorded as well, which is
    // why that row expects Claim twice: this one and the sensor's refused one.
    ASSERT_TRUE(fake_->claim(device));
  }

  auto sensor = biometry();
  auto answer = evaluate(*sensor);
  await(answer);

  EXPECT_EQ(answer->success, c.expected);
  expectWellAnswered(*answer);
  if (haveDisplay()) {
    // Counts every window opened, so three attempts still have to make do with one dialog. Rows
    // where the reader never listens expect none at all.
    EXPECT_EQ(opened_, c.dialog ? 1 : 0);
  }
  // Without a reader there is no path to ask about, and what remains checks its calls.
  if (!c.reader) return;
  EXPECT_EQ(fake_->calls(device), c.calls);
  // Another program's claim is left alone.
  if (c.heldByAnother) {
    // Succeeds only if the claim is still there: had the sensor released the reader after its own
    // refusal, this would fail.
    EXPECT_TRUE(fake_->release(device));
  }
  expectReaderFree(device);
}

INSTANTIATE_TEST_SUITE_P(Cases, FprintEvaluate, ::testing::ValuesIn(evaluateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- evaluate(): the checks around one

size_t count(const Calls& calls, const std::string& call) {
  // Needed where the same call is expected more than once, as in waiting for the second
  // VerifyStart.
  return size_t(std::count(calls.begin(), calls.end(), call));
}

// fprintd takes one claim at a time: a later check waits for the reader,
// claims it once the first has released it, and shows its own dialog then.
TEST_F(Fprint, SecondCheckWhileOneRunsWaitsForTheReaderAndLeavesTheFirstAlone) {
  const auto device = fake_->addDevice({"right-index-finger"});
  // No steps: the reader listens and says nothing, so the first check stays open until the case
  // sends a status.
  fake_->setScript(device, {});
  auto sensor = biometry();
  auto first = evaluate(*sensor);
  awaitDialog(device);
  // Ends the case here if the first check has already answered, since the rest depends on it still
  // running.
  ASSERT_EQ(first->count, 0);

  auto second = evaluate(*sensor);
  // A claim sent by the second check would reach the fake before this ping on the same connection,
  // so the record below would show it.
  settle();
  EXPECT_EQ(second->count, 0);
  EXPECT_EQ(first->count, 0);
  EXPECT_EQ(fake_->calls(device), (Calls{"Claim('')", "VerifyStart('any')"}));
  if (haveDisplay()) {
    EXPECT_EQ(dialogs(*ours_).size(), 1u);
  }

  fake_->emitStatus(device, "verify-match", true);
  await(first);
  EXPECT_TRUE(first->success);
  expectWellAnswered(*first);
  // The first answer must not carry the second check along with it.
  EXPECT_EQ(second->count, 0);

  // The first check has left one VerifyStart in the record already, so the wait is for two.
  fake_->waitForCalls(device, [](const Calls& seen) { return count(seen, "VerifyStart('any')") == 2; });
  settle();
  if (haveDisplay()) {
    EXPECT_EQ(dialogs(*ours_).size(), 1u);
    // One dialog is open but two have been opened: the second check has its own and does not take
    // over the first one's.
    EXPECT_EQ(opened_, 2);
  }
  fake_->emitStatus(device, "verify-match", true);
  await(second);
  EXPECT_TRUE(second->success);
  expectWellAnswered(*second);
  // Two full cycles end to end, so Release of the first comes before Claim of the second.
  Calls expected = fullCycle;
  for (const auto& call : fullCycle) expected.push_back(call);
  EXPECT_EQ(fake_->calls(device), expected);
  expectReaderFree(device);
}

// Each check is answered once, in the order asked, whatever the first answers.
TEST_F(Fprint, ChecksQueuedTogetherEachAnswerInTurn) {
  const auto device = fake_->addDevice({"right-index-finger"});
  // The rounds run on across the checks: the first check uses one, the second the next, and the
  // third the last two, a no-match followed by a match.
  fake_->setScripts(device, {{{"verify-disconnected", true}},
                             {{"verify-match", true}},
                             {{"verify-no-match", true}},
                             {{"verify-match", true}}});
  auto sensor = biometry();
  std::vector<std::shared_ptr<Answer>> answers;
  for (int i = 0; i < 3; ++i) answers.push_back(evaluate(*sensor));
  // Waiting for the last is enough if they answer in order. An earlier check still unanswered by
  // then fails in the loop below with a count of 0.
  await(answers.back());
  for (const auto& answer : answers) expectWellAnswered(*answer);
  EXPECT_FALSE(answers[0]->success);
  EXPECT_TRUE(answers[1]->success);
  EXPECT_TRUE(answers[2]->success);  // a no-match, then a match
  // 4 + 4 + 6 = 14 calls, with no cycle overlapping another.
  Calls expected = fullCycle;
  for (const auto& call : fullCycle) expected.push_back(call);
  for (const auto& call : attempts(2)) expected.push_back(call);
  EXPECT_EQ(fake_->calls(device), expected);
}

// As when the app quits: the running check is undone at once and those
// waiting answer without touching the reader.
TEST_F(Fprint, DestroyedWithChecksWaitingAnswersEachOnce) {
  const auto device = fake_->addDevice({"right-index-finger"});
  fake_->setScript(device, {});
  auto sensor = biometry();
  auto first = evaluate(*sensor);
  auto second = evaluate(*sensor);
  // Both checks are under way by now: the first has its dialog and the second is waiting for the
  // reader.
  awaitDialog(device);

  // Nothing below turns the main loop before the counts are read, so both answers have to be given
  // inside the destructor.
  sensor.reset();
  EXPECT_EQ(first->count, 1);
  EXPECT_EQ(second->count, 1);
  EXPECT_FALSE(first->success);
  EXPECT_FALSE(second->success);
  EXPECT_TRUE(dialogs(*ours_).empty());
  // One cycle, not two: the second check must not claim the reader as the first lets go of it.
  EXPECT_EQ(fake_->calls(device), fullCycle);
  expectReaderFree(device);
}

// As when the app quits, no main loop turn follows: the reader is stopped and
// released by the time the sensor is gone.
TEST_F(Fprint, DestroyedWhileTheReaderListensAnswersFalseAndReleasesIt) {
  const auto device = fake_->addDevice({"right-index-finger"});
  fake_->setScript(device, {});
  auto sensor = biometry();
  auto answer = evaluate(*sensor);
  awaitDialog(device);

  sensor.reset();
  // Asserted before success is read, because an unanswered record also has success false and would
  // pass for a refusal.
  ASSERT_EQ(answer->count, 1);
  EXPECT_FALSE(answer->success);
  EXPECT_TRUE(answer->onMainThread);
  EXPECT_TRUE(dialogs(*ours_).empty());
  // Stop and release must have reached the fake already. No wait comes before this, so calls still
  // queued for a later main loop turn would be absent.
  EXPECT_EQ(fake_->calls(device), fullCycle);
  expectReaderFree(device);
}

// The page that asked went away: the running check is stopped and releases
// the reader, the waiting one never claims it, and the sensor stays usable.
TEST_F(Fprint, CancelAllEndsEveryCheckAndReleasesTheReader) {
  const auto device = fake_->addDevice({"right-index-finger"});
  fake_->setScript(device, {});
  auto sensor = biometry();
  auto first = evaluate(*sensor);
  auto second = evaluate(*sensor);
  awaitDialog(device);

  // Unlike after destruction, the main loop goes on here, so the answers may come in later turns
  // and are waited for.
  sensor->cancelAll();
  await(first);
  await(second);
  EXPECT_FALSE(first->success);
  EXPECT_FALSE(second->success);
  // Used for the first check only, because it also demands that no dialog was open at the answer.
  // The second may answer while the first one's dialog is still closing.
  expectWellAnswered(*first);
  // Answered before the first one's dialog has gone: it never had one.
  EXPECT_EQ(second->count, 1);
  EXPECT_TRUE(second->onMainThread);
  settle();
  EXPECT_TRUE(dialogs(*ours_).empty());
  EXPECT_EQ(fake_->calls(device), fullCycle);  // the second never claimed it
  expectReaderFree(device);

  // Replaces the silent script, so that the new check ends by itself and shows that cancelling did
  // not leave the sensor refusing work.
  fake_->setScript(device, {{"verify-match", true}});
  auto later = evaluate(*sensor);
  await(later);
  EXPECT_TRUE(later->success);
}

TEST_F(Fprint, DestroyedBeforeTheReaderIsFoundClaimsNothing) {
  const auto device = fake_->addDevice({"right-index-finger"});
  auto sensor = biometry();
  auto abandoned = evaluate(*sensor);
  // No main loop turn has run since evaluate(), so no reply to it can have been handled yet. The
  // answer has to come from the destructor.
  sensor.reset();
  EXPECT_EQ(abandoned->count, 1);
  EXPECT_FALSE(abandoned->success);

  // A claim left behind by the first would come before this one's and refuse it.
  auto next = biometry();
  auto answer = evaluate(*next);
  await(answer);
  EXPECT_TRUE(answer->success);
  expectWellAnswered(*answer);
  // A single cycle, which is the second sensor's. Any Claim from the first would stand in front of
  // it.
  EXPECT_EQ(fake_->calls(device), fullCycle);
  // Looked at again after the main loop has run: a late reply meant for the destroyed sensor must
  // not answer a second time.
  EXPECT_EQ(abandoned->count, 1);
}

TEST_F(Fprint, FprintdLeavingDuringACheckAnswersFalse) {
  const auto device = fake_->addDevice({"right-index-finger"});
  fake_->setScript(device, {});
  auto sensor = biometry();
  auto answer = evaluate(*sensor);
  awaitDialog(device);

  // After the dialog is up, so the check is past its start and no status will come to end it. The
  // reader's calls are not compared here, only that the answer arrives and the dialog goes.
  fake_->vanish();
  await(answer);
  EXPECT_FALSE(answer->success);
  expectWellAnswered(*answer);
}

TEST_F(Fprint, ClosedConnectionIsAbsentAndFails) {
  fake_->addDevice({"right-index-finger"});
  // Closes the sensor's connection only. The fake is reached over other_, so TearDown works as
  // usual.
  ASSERT_TRUE(g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr));
  auto sensor = biometry();
  EXPECT_EQ(sensor->kind(), std::nullopt);
  auto answer = evaluate(*sensor);
  // The failure still has to arrive through the main loop and not from inside evaluate(), as
  // expectWellAnswered() checks.
  await(answer);
  EXPECT_FALSE(answer->success);
  expectWellAnswered(*answer);
  if (haveDisplay()) {
    EXPECT_EQ(opened_, 0);
  }
}

TEST_F(Fprint, WithoutAConnectionUsesTheSystemBus) {
  // Asserted before the sensor is made: given no connection it looks to the system bus, and this
  // keeps the case from reaching the machine's own fprintd.
  ASSERT_STREQ(g_getenv("DBUS_SYSTEM_BUS_ADDRESS"), g_getenv("VELMORA_TEST_FPRINT_BUS"))
      << "run-with-fprint.sh points the system bus at the fake";
  const auto device = fake_->addDevice({"right-index-finger"});
  auto sensor = biometry(nullptr);
  EXPECT_EQ(sensor->kind(), "Touch ID");
  auto answer = evaluate(*sensor);
  await(answer);
  EXPECT_TRUE(answer->success);
  expectWellAnswered(*answer);
  // kind() comes first, so its ListEnrolledFingers stands before the cycle. Both calls landing in
  // one record shows that they went to the same bus.
  EXPECT_EQ(fake_->calls(device), (Calls{"ListEnrolledFingers('')", "Claim('')", "VerifyStart('any')",
                                         "VerifyStop()", "Release()"}));
}

// ---- fprintd started by the bus, as on a desktop where it is not yet running

struct ActivationCase {
  // One way of using the sensor that has to bring fprintd up by itself, either asking for the kind
  // or running a whole check.
  const char* name;
  std::function<void(FprintBiometry&)> check;
};

// Uses a second bus on which fprintd is not running at first but can be started on demand. It does
// not derive from Fprint, whose SetUp needs the fake to be there already.
class FprintActivation : public ::testing::TestWithParam<ActivationCase> {
 protected:
  void SetUp() override {
    const char* address = g_getenv("VELMORA_TEST_FPRINT_ACTIVATING_BUS");
    ASSERT_NE(address, nullptr) << "run under run-with-fprint.sh";
    bus_.reset(g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
    ASSERT_TRUE(bus_);
    // Asking for a name's owner does not start the service, so this check leaves the bus as it is.
    // A fake left over from the case before would make this case pass without proving anything.
    ASSERT_EQ(owner(), "") << "the fake must not be running before the case";
  }

  // The fake quits, so that the next case starts it again.
  void TearDown() override {
    if (!bus_) return;
    const std::string running = owner();
    if (running.empty()) return;
    bool gone = false;
    // Subscribed before Quit is sent, so the fake's leaving cannot be missed. The match is on its
    // unique name, which is dropped when its connection ends and not merely when it gives up the
    // well-known name.
    guint watch = g_dbus_connection_signal_subscribe(
        bus_.get(), "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
        "/org/freedesktop/DBus", running.c_str(), G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
            gpointer data) {
          const char *name = nullptr, *before = nullptr, *after = nullptr;
          g_variant_get(parameters, "(&s&s&s)", &name, &before, &after);
          // The new owner is empty when a name is lost. An event with an owner in that place means
          // the name was taken, and is passed over.
          if (!*after) *static_cast<bool*>(data) = true;
        },
        &gone, nullptr);
    GVariant* reply =
        g_dbus_connection_call_sync(bus_.get(), running.c_str(), managerPath, mockInterface, "Quit", nullptr,
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    // The reply may be missing, since the fake can be gone before it is sent. What counts is the
    // name's loss, waited for below.
    if (reply) g_variant_unref(reply);
    until([&] { return gone || owner().empty(); });
    g_dbus_connection_signal_unsubscribe(bus_.get(), watch);
  }

  // An empty string stands for no owner. The unique name found otherwise lets TearDown address the
  // running process itself.
  std::string owner() {
    GVariant* reply = g_dbus_connection_call_sync(
        bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
        g_variant_new("(s)", fprintd), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!reply) return {};
    const char* name = nullptr;
    g_variant_get(reply, "(&s)", &name);
    std::string result = name;
    g_variant_unref(reply);
    return result;
  }

  Connection bus_;
};

TEST_P(FprintActivation, StartsFprintdWhenItIsNotRunning) {
  FprintBiometry sensor(bus_.get());
  GetParam().check(sensor);
  // Without this, a sensor that answered in some other way could pass. The name must have an owner
  // after the check.
  EXPECT_NE(owner(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FprintActivation,
    ::testing::Values(ActivationCase{"Kind",
                                     [](FprintBiometry& sensor) { EXPECT_EQ(sensor.kind(), "Touch ID"); }},
                      ActivationCase{"Evaluate",
                                     [](FprintBiometry& sensor) {
                                       // Captured by reference, which holds because the wait below
                                       // does not return before the callback has run.
                                       std::optional<bool> answer;
                                       sensor.evaluate("unlock your notes", "Use Password",
                                                       [&](bool success) { answer = success; });
                                       until([&] { return answer.has_value(); });
                                       EXPECT_EQ(answer, true);
                                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the dialog

class FprintDialog : public Fprint {
 protected:
  void SetUp() override {
    // The skip returns before the base SetUp, so nothing is opened. TearDown still runs and finds
    // its members null.
    if (!haveDisplay()) GTEST_SKIP() << "needs a display";
    Fprint::SetUp();
  }
};

// The reason and the cancel title vary between the rows, so a dialog with fixed texts could pass
// one row but not both.
struct DialogCase {
  const char* name;
  const char* reason;
  const char* cancelTitle;
  bool withParent;
};

class FprintDialogTexts : public FprintDialog, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(FprintDialogTexts, IsModalWithTheReasonAndOnlyTheCancelButton) {
  const DialogCase& c = GetParam();
  const auto device = fake_->addDevice({"right-index-finger"});
  fake_->setScript(device, {});
  // The sensor gets its own parent function here, because the one from biometry() would hand out
  // the fixture's window in each row.
  FprintBiometry sensor(bus_.get(), [&]() -> GtkWindow* { return c.withParent ? parent_ : nullptr; });
  auto answer = evaluate(sensor, c.reason, c.cancelTitle);
  GtkWindow* dialog = awaitDialog(device);
  ASSERT_NE(dialog, nullptr);

  EXPECT_STREQ(gtk_window_get_title(dialog), "Velmora");
  EXPECT_TRUE(gtk_window_get_modal(dialog));
  // Without a parent the dialog must stand alone and not attach itself to the fixture's window,
  // which is open in both rows.
  EXPECT_EQ(gtk_window_get_transient_for(dialog), c.withParent ? parent_ : nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(dialog)));
  const Content content = contentOf(dialog);
  EXPECT_TRUE(content.shows(c.reason)) << "labels: " << ::testing::PrintToString(content.labels);
  // Asserted, since front() below needs a button. A second mapped one, such as an added OK, fails
  // here too.
  ASSERT_EQ(content.buttons.size(), 1u);
  EXPECT_STREQ(gtk_button_get_label(content.buttons.front()), c.cancelTitle);
  // Showing the dialog must not answer anything. The answer belongs to the button pressed next.
  EXPECT_EQ(answer->count, 0);

  gtk_widget_activate(GTK_WIDGET(content.buttons.front()));
  await(answer);
  EXPECT_FALSE(answer->success);
  expectWellAnswered(*answer);
  // Cancelling stops and releases the reader in the same order as a match does.
  EXPECT_EQ(fake_->calls(device), fullCycle);
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, FprintDialogTexts,
    ::testing::Values(DialogCase{"UnlockWithParent", "unlock your notes", "Use Password", true},
                      DialogCase{"OtherTextsWithoutParent", "confirm it is you", "Cancel", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Real input through the X server: xdotool with the dialog's X window id,
// which must be mapped first.
void xdotool(GtkWindow* dialog, std::vector<std::string> args) {
  // The assertions below return from this helper only, not from the case that called it. That case
  // then waits for input that was never sent, and ctest ends it.
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(dialog));
  ASSERT_TRUE(GDK_IS_X11_SURFACE(surface));
  // Waits until the X server has handled all that GTK sent so far, so that the window is known
  // there before another program names it.
  gdk_display_sync(gtk_widget_get_display(GTK_WIDGET(dialog)));
  const std::string window = std::to_string(gdk_x11_surface_get_xid(surface));
  // The id is known only here, so callers write WINDOW and it is replaced in place, wherever it
  // stands among the arguments.
  for (auto& arg : args)
    if (arg == "WINDOW") arg = window;
  std::vector<char*> argv{const_cast<char*>("xdotool")};
  // argv borrows the strings' storage, so args must not be changed from here until the program has
  // ended.
  for (auto& arg : args) argv.push_back(arg.data());
  // g_spawn_sync finds the end of the arguments by this null.
  argv.push_back(nullptr);
  int status = -1;
  GError* error = nullptr;
  // Blocks without turning the main loop, so GTK handles the input only once the caller goes on to
  // wait.
  ASSERT_TRUE(g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                           nullptr, &status, &error))
      << error->message;
  ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr)) << "xdotool failed";
}

// The key goes to whichever window has the focus, so the focus is moved first, and --sync waits
// until it has arrived.
void pressEscape(GtkWindow* dialog) { xdotool(dialog, {"windowfocus", "--sync", "WINDOW", "key", "Escape"}); }

void clickButton(GtkWindow* dialog) {
  const auto buttons = contentOf(dialog).buttons;
  // Ends the helper before front() if the dialog shows no button or several.
  ASSERT_EQ(buttons.size(), 1u);
  GtkWidget* button = GTK_WIDGET(buttons.front());
  // Laid out at the dialog's first frame.
  until([&] { return gtk_widget_get_width(button) > 0; });
  // The click point is worked out in three steps: the middle of the button in its own coordinates,
  // the same point in the dialog, and then in the surface, which is what the X window id refers
  // to.
  graphene_point_t centre;
  graphene_point_init(&centre, float(gtk_widget_get_width(button)) / 2,
                      float(gtk_widget_get_height(button)) / 2);
  graphene_point_t inWindow;
  ASSERT_TRUE(gtk_widget_compute_point(button, GTK_WIDGET(dialog), &centre, &inWindow));
  double dx = 0, dy = 0;  // the surface's shadow around the window
  // With the centre at (150, 80) in the dialog and a shadow of 20 on each side, the pointer goes
  // to (170, 100). Without this step the click would land too far up and left.
  gtk_native_get_surface_transform(GTK_NATIVE(dialog), &dx, &dy);
  xdotool(dialog, {"mousemove", "--window", "WINDOW", std::to_string(int(inWindow.x + dx)),
                   std::to_string(int(inWindow.y + dy)), "click", "1"});
}

// The parent is passed by reference so that a row which destroys it can also set the fixture's
// pointer to null.
struct DismissCase {
  const char* name;
  std::function<void(GtkWindow* dialog, GtkWindow*& parent)> dismiss;
};

class FprintDismiss : public FprintDialog, public ::testing::WithParamInterface<DismissCase> {};

TEST_P(FprintDismiss, StopsAndReleasesTheReaderThenAnswersFalse) {
  const auto device = fake_->addDevice({"right-index-finger"});
  // A silent reader, so the dismissal is the one thing that can end the check.
  fake_->setScript(device, {});
  auto sensor = biometry();
  auto answer = evaluate(*sensor);
  GtkWindow* dialog = awaitDialog(device);
  ASSERT_NE(dialog, nullptr);

  GetParam().dismiss(dialog, parent_);
  await(answer);
  EXPECT_FALSE(answer->success);
  expectWellAnswered(*answer);
  // Read as soon as the answer is in: VerifyStop and Release have to be with the fake by then, as
  // the case's name says.
  EXPECT_EQ(fake_->calls(device), fullCycle);
  expectReaderFree(device);
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, FprintDismiss,
    ::testing::Values(
        DismissCase{"UsePasswordButton",
                    [](GtkWindow* dialog, GtkWindow*&) {
                      // at() throws if no button is mapped, which fails the case instead of
                      // reading past the end.
                      gtk_widget_activate(GTK_WIDGET(contentOf(dialog).buttons.at(0)));
                    }},
        DismissCase{"UsePasswordClicked", [](GtkWindow* dialog, GtkWindow*&) { clickButton(dialog); }},
        DismissCase{"ClosingTheWindow", [](GtkWindow* dialog, GtkWindow*&) { gtk_window_close(dialog); }},
        DismissCase{"EscapeKey", [](GtkWindow* dialog, GtkWindow*&) { pressEscape(dialog); }},
        DismissCase{
            "ParentWindowDestroyed",
            [](GtkWindow*, GtkWindow*& parent) { gtk_window_destroy(std::exchange(parent, nullptr)); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The app quitting: its window goes (and the dialog with it, which sends
// VerifyStop), then the sensor, with no main loop turn between or after.
TEST_F(FprintDialog, DestroyedRightAfterItsWindowReleasesTheReaderBeforeReturning) {
  const auto device = fake_->addDevice({"right-index-finger"});
  fake_->setScript(device, {});
  auto sensor = biometry();
  auto answer = evaluate(*sensor);
  // Asserted so that the window really has a dialog to take down with it.
  ASSERT_NE(awaitDialog(device), nullptr);

  // parent_ is null before the window goes, so neither the sensor's parent function nor TearDown
  // can use it afterwards.
  gtk_window_destroy(std::exchange(parent_, nullptr));
  sensor.reset();
  // Exactly one: the closing dialog and the destructor each have a reason to answer, and only one
  // of them may.
  EXPECT_EQ(answer->count, 1);
  EXPECT_FALSE(answer->success);
  // VerifyStop once, though the dialog's end and the sensor's both call for it, and Release before
  // reset() has returned.
  EXPECT_EQ(fake_->calls(device), fullCycle);
  expectReaderFree(device);
}

// After a wrong finger the same dialog says so while the reader listens
// again; the next attempt ends it like the first would.
struct AgainCase {
  // How the second attempt ends. then gets the fake and the dialog, so a row can act as the reader
  // or as the user.
  const char* name;
  std::function<void(Fake& fake, const std::string& device, GtkWindow* dialog)> then;
  bool expected;
};

class FprintAgain : public FprintDialog, public ::testing::WithParamInterface<AgainCase> {};

TEST_P(FprintAgain, NoMatchIsShownInTheSameDialogWhileTheReaderListensAgain) {
  const auto device = fake_->addDevice({"right-index-finger"});
  fake_->setScript(device, {});
  auto sensor = biometry();
  auto answer = evaluate(*sensor);
  GtkWindow* dialog = awaitDialog(device);
  ASSERT_NE(dialog, nullptr);

  // Final, so this attempt is over and the sensor has to start another. The same status sent as
  // not final is only a hint, as FprintHint covers.
  fake_->emitStatus(device, "verify-no-match", true);
  fake_->waitForCalls(device, [](const Calls& seen) { return count(seen, "VerifyStart('any')") == 2; });
  settle();
  // One wrong finger must not answer the check.
  EXPECT_EQ(answer->count, 0);
  ASSERT_EQ(dialogs(*ours_), std::vector<GtkWindow*>{dialog});
  // Together with the pointer comparison this proves that it is the same dialog: a new window
  // could be given the old one's address, but it would raise the count to 2.
  EXPECT_EQ(opened_, 1);
  const Content content = contentOf(dialog);
  EXPECT_TRUE(content.shows("Not recognized. Try again."))
      << "labels: " << ::testing::PrintToString(content.labels);
  // The message is shown beside the reason and does not replace it.
  EXPECT_TRUE(content.shows("unlock your notes"));

  GetParam().then(*fake_, device, dialog);
  await(answer);
  EXPECT_EQ(answer->success, GetParam().expected);
  expectWellAnswered(*answer);
  // The same record whether the second attempt ends in a match or is dismissed: one claim, two
  // attempts, one release.
  EXPECT_EQ(fake_->calls(device), attempts(2));
  expectReaderFree(device);
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, FprintAgain,
    ::testing::Values(AgainCase{"ThenMatch",
                                [](Fake& fake, const std::string& device, GtkWindow*) {
                                  fake.emitStatus(device, "verify-match", true);
                                },
                                true},
                      AgainCase{"ThenUsePassword",
                                [](Fake&, const std::string&, GtkWindow* dialog) {
                                  gtk_widget_activate(GTK_WIDGET(contentOf(dialog).buttons.at(0)));
                                },
                                false},
                      AgainCase{"ThenEscape",
                                [](Fake&, const std::string&, GtkWindow* dialog) { pressEscape(dialog); },
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

// A status that leaves the reader listening, and a part of the text the dialog must then show.
struct HintCase {
  const char* status;
  const char* hint;
};

class FprintHint : public FprintDialog, public ::testing::WithParamInterface<HintCase> {};

TEST_P(FprintHint, ShowsWhileTheReaderKeepsListening) {
  const auto device = fake_->addDevice({"right-index-finger"});
  fake_->setScript(device, {});
  auto sensor = biometry();
  auto answer = evaluate(*sensor);
  GtkWindow* dialog = awaitDialog(device);
  ASSERT_NE(dialog, nullptr);
  // Checked before the status is sent, so that a dialog which always carried the text could not
  // pass.
  EXPECT_FALSE(contentOf(dialog).shows(GetParam().hint));

  // Subscribed like the sensor, on its connection: GDBus then runs the
  // sensor's handler for a status before this one.
  bool seen = false;
  // The case waits for its own copy of the signal, since a status that is not final causes no call
  // on the reader to wait for.
  guint watch = g_dbus_connection_signal_subscribe(
      bus_.get(), fprintd, deviceInterface, "VerifyStatus", device.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, gpointer data) {
        *static_cast<bool*>(data) = true;
      },
      &seen, nullptr);
  // Not final, so the same verify goes on. The record at the end has one VerifyStart, also for
  // verify-no-match.
  fake_->emitStatus(device, GetParam().status, false);
  until([&] { return seen; });
  // The handler writes to seen, and the main loop turns again below, so the subscription ends as
  // soon as it has done its work.
  g_dbus_connection_signal_unsubscribe(bus_.get(), watch);

  EXPECT_EQ(answer->count, 0);
  ASSERT_EQ(dialogs(*ours_), std::vector<GtkWindow*>{dialog});
  const Content content = contentOf(dialog);
  EXPECT_TRUE(content.shows(GetParam().hint)) << "labels: " << ::testing::PrintToString(content.labels);
  EXPECT_TRUE(content.shows("unlock your notes"));

  // Ends the check, and shows that the hint did not stop the sensor from listening.
  fake_->emitStatus(device, "verify-match", true);
  await(answer);
  EXPECT_TRUE(answer->success);
  expectWellAnswered(*answer);
  EXPECT_EQ(fake_->calls(device), fullCycle);
}

INSTANTIATE_TEST_SUITE_P(Dialog, FprintHint,
                         ::testing::Values(HintCase{"verify-retry-scan", "could not read your finger"},
                                           HintCase{"verify-swipe-too-short", "too short"},
                                           HintCase{"verify-finger-not-centered", "not centered"},
                                           HintCase{"verify-remove-and-retry", "Lift your finger"},
                                           HintCase{"verify-no-match", "Not recognized"}),
                         [](const auto& info) {
                           std::string name = info.param.status;
                           // GoogleTest takes no dashes in a case's name, so verify-retry-scan
                           // becomes verify_retry_scan.
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The cases turn the main context on this thread, so it is the one on which answers have to
  // arrive.
  mainThread = g_thread_self();
  // Without a display the checks run unseen and the dialog cases skip.
  const char* display = g_getenv("DISPLAY");
  // An unset or empty DISPLAY is accepted and GTK stays uninitialised. One that is set but cannot
  // be opened ends the run with an error, because otherwise the dialog cases would skip and their
  // absence could go unnoticed.
  if (display && *display && !gtk_init_check()) {
    fprintf(stderr, "cannot open display %s\n", display);
    return 1;
  }
  return RUN_ALL_TESTS();
}
