/*
 * Puts an application object on the accessibility bus whose children are the page roots found in
 * processes below this one. State connects, registers for reader events, publishes its objects,
 * embeds itself in the registry and then scans. Scan results and page dialogs both go through
 * OfferedRoots, and apply sends the resulting updates out as Embedded calls and ChildrenChanged
 * signals. Callers of whenReady wait on a gate that opens on the registry's replies, on a failure
 * to connect or on a timeout.
 */
#include "platform/gtk/PageAccessibility.hpp"
#include "platform/gtk/MainLoop.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/Identity.hpp"
#include "shell/Accessibility.hpp"
#include "shell/OfferedRoots.hpp"
#include "shell/ReaderEvents.hpp"

namespace velmora::gtk {
namespace {

// The little of AT-SPI an application's root answers: its role, name and
// children, and the application's identity.
constexpr char interfaces[] = R"xml(<node>
  <interface name="org.a11y.atspi.Accessible">
    <method name="GetChildAtIndex"><arg direction="in" type="i"/><arg direction="out" type="(so)"/></method>
    <method name="GetChildren"><arg direction="out" type="a(so)"/></method>
    <method name="GetIndexInParent"><arg direction="out" type="i"/></method>
    <method name="GetRelationSet"><arg direction="out" type="a(ua(so))"/></method>
    <method name="GetRole"><arg direction="out" type="u"/></method>
    <method name="GetRoleName"><arg direction="out" type="s"/></method>
    <method name="GetLocalizedRoleName"><arg direction="out" type="s"/></method>
    <method name="GetState"><arg direction="out" type="au"/></method>
    <method name="GetAttributes"><arg direction="out" type="a{ss}"/></method>
    <method name="GetApplication"><arg direction="out" type="(so)"/></method>
    <method name="GetInterfaces"><arg direction="out" type="as"/></method>
    <property name="Name" type="s" access="read"/>
    <property name="Description" type="s" access="read"/>
    <property name="Parent" type="(so)" access="read"/>
    <property name="ChildCount" type="i" access="read"/>
    <property name="Locale" type="s" access="read"/>
    <property name="AccessibleId" type="s" access="read"/>
  </interface>
  <interface name="org.a11y.atspi.Application">
    <method name="GetLocale"><arg direction="in" type="u"/><arg direction="out" type="s"/></method>
    <method name="GetApplicationBusAddress"><arg direction="out" type="s"/></method>
    <property name="ToolkitName" type="s" access="read"/>
    <property name="Version" type="s" access="read"/>
    <property name="AtspiVersion" type="s" access="read"/>
    <property name="Id" type="i" access="readwrite"/>
  </interface>
  <interface name="org.a11y.atspi.Cache">
    <method name="GetItems"><arg direction="out" type="a((so)(so)(so)iiassusau)"/></method>
  </interface>
</node>)xml";
// The Cache interface is served at this path, the other two at Accessibility::applicationRoot;
// publish makes the choice.
constexpr char cachePath[] = "/org/a11y/atspi/cache";

constexpr unsigned roleApplication = 75;  // ATSPI_ROLE_APPLICATION
constexpr char nullPath[] = "/org/a11y/atspi/null";
constexpr int callTimeout = 2000;  // ms; a web process that hangs is left out

// A child as "bus-name object-path": neither holds a space.
GVariant* reference(const std::string& child) {
  // Splits at the first space: ":1.7 /a/b" becomes the pair (":1.7", "/a/b"). The result is a
  // floating variant, so it has to go into a container or a reply that takes it over.
  const size_t space = child.find(' ');
  return g_variant_new("(so)", child.substr(0, space).c_str(), child.substr(space + 1).c_str());
}

// The parent process id from /proc, or nothing when the file can't be read, as when the process
// has ended meanwhile. scan hands this to Accessibility::below as its way of looking up a parent.
std::optional<int> parentOf(int pid) {
  g_autofree char* stat = nullptr;
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  if (!g_file_get_contents(path.c_str(), &stat, nullptr, nullptr)) return std::nullopt;
  return Accessibility::parentInStat(stat);
}

// Blocks until the reply, for up to callTimeout, so it belongs on the worker thread. Returns null
// on an error, a timeout or a reply of another type than `replyType`; otherwise the caller owns
// the reply. No service is started just to be asked.
GVariant* callSync(GDBusConnection* bus, const char* name, const char* path, const char* interface,
                   const char* method, GVariant* parameters, const char* replyType) {
  return g_dbus_connection_call_sync(bus, name, path, interface, method, parameters,
                                     G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START, callTimeout,
                                     nullptr, nullptr);
}

// The page roots of the web processes below this one, as children; on a worker thread.
std::vector<std::string> scan(GDBusConnection* bus) {
  // Narrows the bus down in steps: all names, then the unique ones, then those whose process is
  // below this one, and only these are asked for their object tree. A connection that goes away or
  // fails on the way is skipped, and the scan goes on with the next.
  std::vector<std::string> found;
  const std::string self = g_dbus_connection_get_unique_name(bus);
  g_autoptr(GVariant) names = callSync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", "ListNames", nullptr, "(as)");
  if (!names) return found;
  g_autoptr(GVariantIter) iter = nullptr;
  g_variant_get(names, "(as)", &iter);
  const char* name = nullptr;
  while (g_variant_iter_next(iter, "&s", &name)) {
    // Unique names start with a colon. A well-known name is a second name for a connection that is
    // listed anyway, so taking both would offer the same roots twice. This process's own
    // connection is left out too.
    if (name[0] != ':' || self == name) continue;
    g_autoptr(GVariant) pid =
        callSync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                 "GetConnectionUnixProcessID", g_variant_new("(s)", name), "(u)");
    if (!pid) continue;
    guint32 id = 0;
    g_variant_get(pid, "(u)", &id);
    // Checked before the introspection, so that unrelated applications on the bus are not asked
    // for their trees and cannot hold up the scan with a slow reply.
    if (!Accessibility::below(int(id), int(getpid()), parentOf)) continue;
    g_autoptr(GVariant) xml = callSync(bus, name, Accessibility::engineRoots,
                                       "org.freedesktop.DBus.Introspectable", "Introspect", nullptr, "(s)");
    if (!xml) continue;
    const char* text = nullptr;
    g_variant_get(xml, "(&s)", &text);
    // Stored in the form reference() splits again: a connection ":1.42" with a root "/x/1" becomes
    // ":1.42 /x/1".
    for (const std::string& root : Accessibility::pageRoots(text))
      found.push_back(std::string(name) + " " + root);
  }
  return found;
}

}  // namespace

// Everything behind PageAccessibility. It has to be owned by a shared_ptr before connect is
// called, because each background step makes a weak pointer from shared_from_this or
// weak_from_this. A step that finds the state gone cleans up its own data and stops.
struct PageAccessibility::State : std::enable_shared_from_this<State> {
  GCancellable* cancel = g_cancellable_new();
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(interfaces, nullptr);
  std::vector<guint> registrations;
  Accessibility::OfferedRoots roots;
  std::string parent = std::string(" ") + nullPath;  // the registry's root, once embedded
  int id = 0;
  // `scanning` is set while a scan is under way, and `again` when another was asked for during it.
  bool scanning = false, again = false;
  // Sized to the number of followed events, since listen makes one registration for each and
  // reports each outcome to the gate.
  ReaderEvents::Gate gate{ReaderEvents::followed().size()};
  // Callbacks from whenReady that came before the gate opened, in the order they came.
  std::vector<std::function<void()>> waiting;

  // Cancels first, so that calls still pending end early; their callbacks then find the weak
  // pointer empty. The objects are unregistered while the connection is still held, because their
  // handlers carry a plain pointer to this state. `registrations` is empty unless `bus` was set,
  // so a state that did not connect passes through here too.
  ~State() {
    g_cancellable_cancel(cancel);
    for (guint r : registrations) g_dbus_connection_unregister_object(bus, r);
    g_clear_object(&bus);
    g_object_unref(cancel);
    g_dbus_node_info_unref(info);
  }

  std::string self() const {
    return std::string(g_dbus_connection_get_unique_name(bus)) + " " + Accessibility::applicationRoot;
  }

  // Builds the reply to a method call, or returns null for an unknown method, which publish turns
  // into a D-Bus error. The same function serves all three interfaces and looks at the method name
  // alone, so a method added to the XML must not share its name with one that needs another reply.
  GVariant* answer(const char* method, GVariant* parameters) {
    const std::string m = method;
    if (m == "GetChildAtIndex") {
      int index = -1;
      g_variant_get(parameters, "(i)", &index);
      const auto& children = roots.children();
      // An index out of range gets a reference to the null path instead of an error. With two
      // children, 0 and 1 give a child, while -1 and 2 give this connection's name with nullPath.
      const bool valid = index >= 0 && index < int(children.size());
      return g_variant_new(
          "(@(so))", reference(valid ? children[size_t(index)]
                                     : std::string(g_dbus_connection_get_unique_name(bus)) + " " + nullPath));
    }
    if (m == "GetChildren") {
      GVariantBuilder list;
      g_variant_builder_init(&list, G_VARIANT_TYPE("a(so)"));
      for (const std::string& c : roots.children()) g_variant_builder_add_value(&list, reference(c));
      return g_variant_new("(a(so))", &list);
    }
    // No position is known here: the application's place among the registry's children is not
    // tracked.
    if (m == "GetIndexInParent") return g_variant_new("(i)", -1);
    if (m == "GetRelationSet") return g_variant_new("(a(ua(so)))", nullptr);
    if (m == "GetRole") return g_variant_new("(u)", roleApplication);
    if (m == "GetRoleName" || m == "GetLocalizedRoleName") return g_variant_new("(s)", "application");
    if (m == "GetState") {
      // No state set, in the two words of 32 bits each that readers expect.
      const guint32 none[] = {0, 0};
      return g_variant_new("(@au)",
                           g_variant_new_fixed_array(G_VARIANT_TYPE_UINT32, none, 2, sizeof(guint32)));
    }
    if (m == "GetAttributes") return g_variant_new("(a{ss})", nullptr);
    if (m == "GetApplication") return g_variant_new("(@(so))", reference(self()));
    if (m == "GetInterfaces") {
      const char* names[] = {"org.a11y.atspi.Accessible", "org.a11y.atspi.Application"};
      return g_variant_new("(@as)", g_variant_new_strv(names, 2));
    }
    // Nothing cached ahead: readers ask for what they want.
    if (m == "GetItems")
      return g_variant_new("(@a((so)(so)(so)iiassusau))",
                           g_variant_new_array(G_VARIANT_TYPE("((so)(so)(so)iiassusau)"), nullptr, 0));
    if (m == "GetLocale") return g_variant_new("(s)", "");
    if (m == "GetApplicationBusAddress") return g_variant_new("(s)", "");
    return nullptr;
  }

  // Reads a property by name alone, for both interfaces that have some. Null means unknown and
  // becomes an error in publish. ChildCount counts the same list that GetChildren returns, so the
  // two agree.
  GVariant* property(const std::string& name) const {
    if (name == "Name") return g_variant_new_string(g_get_application_name() ? g_get_application_name() : "");
    if (name == "Description" || name == "Locale" || name == "AccessibleId") return g_variant_new_string("");
    if (name == "Parent") return reference(parent);
    if (name == "ChildCount") return g_variant_new_int32(int(roots.children().size()));
    if (name == "ToolkitName") return g_variant_new_string("Velmora");
    if (name == "Version") return g_variant_new_string(Identity::version);
    if (name == "AtspiVersion") return g_variant_new_string("2.1");
    if (name == "Id") return g_variant_new_int32(id);
    return nullptr;
  }

  // Sends what OfferedRoots decided. Embedded goes to each root's own connection, while
  // ChildrenChanged is broadcast from the application's object for whoever listens.
  void apply(const Accessibility::OfferedRoots::Update& update) {
    if (!bus) return;  // nothing offered yet: the scan after connecting says it all
    for (const std::string& root : update.embed) {
      // The engine's root takes this application as its parent, and registers its tree.
      const size_t space = root.find(' ');
      // Only the object path is passed; the receiver gets the bus name from the message's sender.
      // No callback is given, so an error or a process that has gone is ignored.
      g_dbus_connection_call(bus, root.substr(0, space).c_str(), root.substr(space + 1).c_str(),
                             "org.a11y.atspi.Socket", "Embedded",
                             g_variant_new("(s)", Accessibility::applicationRoot), nullptr,
                             G_DBUS_CALL_FLAGS_NO_AUTO_START, callTimeout, nullptr, nullptr, nullptr);
    }
    // The signal carries the kind of change, the child's index and its reference, so a reader can
    // update its list without fetching all the children again.
    for (const Accessibility::Change& change : update.announce)
      g_dbus_connection_emit_signal(bus, nullptr, Accessibility::applicationRoot,
                                    "org.a11y.atspi.Event.Object", "ChildrenChanged",
                                    g_variant_new("(siiva{sv})", change.added ? "add" : "remove",
                                                  change.index, 0, reference(change.child), nullptr),
                                    nullptr);
  }

  // Runs `then` at once when the gate is open already, before returning to the caller; otherwise
  // keeps it for opened().
  void whenReady(std::function<void()> then) {
    if (gate.open()) return then();
    waiting.push_back(std::move(then));
  }

  // Takes what the gate returned for the latest event, and runs the waiting callbacks when that is
  // true.
  void opened(bool now) {
    if (!now) return;
    // The list is emptied before the first callback runs, so one that calls whenReady again does
    // not change the vector being walked, and none runs twice.
    for (auto& then : std::exchange(waiting, {})) then();
  }

  // ---- in the background, each step holding the state only weakly ----

  static gpointer hold(const std::shared_ptr<State>& s) { return new std::weak_ptr<State>(s); }

  // Undoes hold(): frees the heap-allocated weak pointer and returns the state, or null when it is
  // gone. Call it once for each hold(), and before any early return, or the allocation leaks; a
  // second call would free it twice.
  static std::shared_ptr<State> release(gpointer data) {
    auto* weak = static_cast<std::weak_ptr<State>*>(data);
    auto s = weak->lock();
    delete weak;
    return s;
  }

  // Finds the address of the accessibility bus, from the environment or by asking the session bus,
  // and passes it to open(). Each way this can fail tells the gate to give up, so the page is not
  // kept waiting for a bus that isn't there.
  void connect(GDBusConnection* session) {
    // Started before anything else, so that the wait ends after waitMs even when a call below is
    // left unanswered.
    g_timeout_add_once(
        ReaderEvents::waitMs,
        [](gpointer data) {
          if (auto s = release(data)) s->opened(s->gate.givenUp());
        },
        hold(shared_from_this()));
    // An address in the environment wins and needs no session bus; an empty one counts as unset.
    if (const char* address = g_getenv("AT_SPI_BUS_ADDRESS"); address && *address) return open(address);
    if (!session) return opened(gate.givenUp());
    g_dbus_connection_call(
        session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, cancel,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto s = release(data);
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          if (!reply) {  // no accessibility bus: nobody to read the page
            if (s) s->opened(s->gate.givenUp());
            return;
          }
          const char* address = nullptr;
          // `address` points into the reply, so the reply is released only after open() has used
          // it.
          g_variant_get(reply, "(&s)", &address);
          if (s) s->open(address);
          g_variant_unref(reply);
        },
        hold(shared_from_this()));
  }

  // Connects to the bus at `address`, then goes on with listen and publish. Until `bus` is set,
  // apply and rescan return without doing anything.
  void open(const char* address) {
    // MESSAGE_BUS_CONNECTION makes GDBus say Hello to the bus, which assigns the unique name that
    // self, scan and publish read.
    g_dbus_connection_new_for_address(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancel,
        [](GObject*, GAsyncResult* result, gpointer data) {
          auto s = release(data);
          GError* error = nullptr;
          GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, &error);
          if (!bus) {
            g_debug("accessibility bus: %s", error->message);
            g_error_free(error);
            if (s) s->opened(s->gate.givenUp());
            return;
          }
          // The state went away while the connection was being made, so nobody else would release
          // it.
          if (!s) return void(g_object_unref(bus));
          s->bus = bus;
          // listen comes first so that the event registrations are sent ahead of Embed, on the
          // same connection.
          s->listen();
          s->publish();
        },
        hold(shared_from_this()));
  }

  // Registered on this connection, the registrations last as long as the shell.
  // The registry may be started by the first of them.
  void listen() {
    // One call for each followed event, all sent without waiting for one another. The calls may
    // start the registry, unlike those to the web processes.
    for (std::string_view event : ReaderEvents::followed()) {
      g_dbus_connection_call(
          bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
          "RegisterEvent",
          g_variant_new("(s@ass)", std::string(event).c_str(), g_variant_new_strv(nullptr, 0), ""), nullptr,
          G_DBUS_CALL_FLAGS_NONE, callTimeout, cancel,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            auto s = release(data);
            GError* error = nullptr;
            if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error))
              g_variant_unref(reply);
            else {
              g_debug("registering a reader's event: %s", error->message);
              g_error_free(error);
            }
            // A failed registration counts as answered too. The gate expects as many outcomes as
            // there are events, and leaving out the failures would hold the page until the
            // timeout.
            if (s) s->opened(s->gate.answered());
          },
          hold(shared_from_this()));
    }
  }

  // Makes the application visible: registers its objects, asks the registry to take it in as a
  // child, and starts the first scan. The objects are registered before Embed is sent, so that
  // they can answer when the registry or a reader looks at them in return.
  void publish() {
    // The table is static because GDBus keeps using it after this method returns. Its handlers get
    // the state as a plain pointer, which holds because the destructor unregisters the objects.
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
           GDBusMethodInvocation* invocation, gpointer data) {
          if (GVariant* reply = static_cast<State*>(data)->answer(method, parameters))
            g_dbus_method_invocation_return_value(invocation, reply);
          else
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "%s",
                                                  method);
        },
        [](GDBusConnection*, const char*, const char*, const char*, const char* name, GError** error,
           gpointer data) -> GVariant* {
          if (GVariant* value = static_cast<State*>(data)->property(name)) return value;
          g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "%s", name);
          return nullptr;
        },
        [](GDBusConnection*, const char*, const char*, const char*, const char* name, GVariant* value,
           GError** error, gpointer data) -> gboolean {
          // The registry numbers the applications it knows.
          if (std::string(name) == "Id" && g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) {
            static_cast<State*>(data)->id = g_variant_get_int32(value);
            return TRUE;
          }
          g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "%s", name);
          return FALSE;
        },
        {}};
    // Walks the null-ended list of interfaces parsed from the XML, so an interface added there is
    // registered too, at the application's root unless it is the cache.
    for (GDBusInterfaceInfo** i = info->interfaces; *i; ++i) {
      const char* path =
          std::string((*i)->name) == "org.a11y.atspi.Cache" ? cachePath : Accessibility::applicationRoot;
      // Zero means the registration failed. It is left out, so the destructor unregisters only ids
      // that exist.
      if (guint r = g_dbus_connection_register_object(bus, path, *i, &vtable, this, nullptr, nullptr))
        registrations.push_back(r);
    }
    const std::string unique = g_dbus_connection_get_unique_name(bus);
    // Gives the registry this application's name and path and gets back those of the registry's
    // root, which become the Parent property. On failure, Parent keeps pointing to the null path.
    g_dbus_connection_call(
        bus, "org.a11y.atspi.Registry", Accessibility::applicationRoot, "org.a11y.atspi.Socket", "Embed",
        g_variant_new("((so))", unique.c_str(), Accessibility::applicationRoot), G_VARIANT_TYPE("((so))"),
        G_DBUS_CALL_FLAGS_NONE, -1, cancel,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto s = release(data);
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          if (!reply) return;
          const char *name = nullptr, *path = nullptr;
          // Both strings are borrowed from the reply, so they are copied into `parent` before it
          // is released.
          g_variant_get(reply, "((&s&o))", &name, &path);
          if (s) s->parent = std::string(name) + " " + path;
          g_variant_unref(reply);
        },
        hold(shared_from_this()));
    // Requests made while connecting were dropped for want of a bus; this scan makes up for them.
    rescan();
  }

  // Runs one scan at a time. Requests that come during a scan are merged into one more after it:
  // three calls during a scan lead to a single further scan, which sees whatever had changed by
  // then.
  void rescan() {
    if (!bus) return;  // connecting: it looks once it is up
    if (scanning) return void(again = true);
    scanning = true;
    // The job holds the connection; the state is held only weakly, as everywhere in the background.
    std::shared_ptr<GDBusConnection> held(G_DBUS_CONNECTION(g_object_ref(bus)), g_object_unref);
    // Shared by the two steps: the job fills it and the step after it reads it, so it outlives
    // whichever of them goes first.
    auto found = std::make_shared<std::vector<std::string>>();
    offload([held, found] { *found = scan(held.get()); },
            [weak = weak_from_this(), found] {
              auto s = weak.lock();
              if (!s) return;
              // Cleared before the call to rescan below, which would otherwise only set `again`
              // and start nothing.
              s->scanning = false;
              // OfferedRoots compares the scan with what it holds and returns the difference to
              // send.
              s->apply(s->roots.found(*found));
              if (std::exchange(s->again, false)) s->rescan();
            });
  }
};

// With accessibility off, state_ stays null, and the other methods check for that. An unset
// GTK_A11Y is passed as nullopt, so it remains distinct from one that is set but empty.
PageAccessibility::PageAccessibility(GDBusConnection* session) {
  const char* gtk = g_getenv("GTK_A11Y");
  if (!Accessibility::enabled(gtk ? std::optional<std::string_view>(gtk) : std::nullopt,
                              gtk_get_major_version(), gtk_get_minor_version()))
    return;
  state_ = std::make_shared<State>();
  state_->connect(session);
}

PageAccessibility::~PageAccessibility() = default;

void PageAccessibility::whenReady(std::function<void()> then) {
  // Nothing will be registered, so there is nothing to wait for and the page may start right away.
  if (!state_) return then();
  state_->whenReady(std::move(then));
}

void PageAccessibility::pageWaits(bool waiting) {
  // OfferedRoots is told of the dialog even before the bus is up; apply then has nowhere to send
  // the update and drops it.
  if (state_) state_->apply(state_->roots.dialog(waiting));
}

void PageAccessibility::pageChanged() {
  if (state_) state_->rescan();
}

}  // namespace velmora::gtk
