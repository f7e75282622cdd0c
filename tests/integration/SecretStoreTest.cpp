// The unlock passwords in a real gnome-keyring, through the calls the page
// makes. Run by run-with-keyring.sh, which gives each run its own keyring and
// session bus.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/SecretServiceStore.hpp"
#include "vault/Biometric.hpp"

namespace velmora {
namespace {

constexpr const char* secretsName = "org.freedesktop.secrets";
constexpr const char* passwordVariable = "VELMORA_TEST_KEYRING_PASSWORD";
// Only a store that never answers comes near this.
constexpr guint answerBoundSeconds = 90;

// --- Log messages of the whole run, so a test can look for a secret in them.

std::mutex logLock;
std::vector<std::string> logged;

GLogWriterOutput recordLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
  {
    std::lock_guard<std::mutex> hold(logLock);
    for (gsize i = 0; i < count; ++i)
      if (g_strcmp0(fields[i].key, "MESSAGE") == 0 && fields[i].value)
        logged.emplace_back(static_cast<const char*>(fields[i].value),
                            fields[i].length < 0 ? strlen(static_cast<const char*>(fields[i].value))
                                                 : size_t(fields[i].length));
  }
  return g_log_writer_default(level, fields, count, data);
}

bool loggedAnywhere(const std::string& text) {
  std::lock_guard<std::mutex> hold(logLock);
  return std::any_of(logged.begin(), logged.end(),
                     [&](const std::string& m) { return m.find(text) != std::string::npos; });
}

// --- Waiting for answers on the main context.

// Iterates the main context until `done` holds; a store that never answers
// fails the test when the bound passes instead of hanging it.
bool runUntil(const std::function<bool()>& done) {
  bool expired = false;
  guint guard = g_timeout_add_seconds(
      answerBoundSeconds,
      +[](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(guard);
  EXPECT_FALSE(expired) << "no answer after " << answerBoundSeconds << " s";
  return !expired;
}

enum class Answering { later, any };

template <typename T>
struct Reply {
  std::thread::id caller = std::this_thread::get_id();
  bool inCall = true;
  int count = 0;
  bool offMainContext = false;
  std::optional<T> value;
};

// Starts one call with a callback and waits for its answer. Checks that the
// callback runs exactly once and on the main context, and (for calls that
// go to the keyring) not inside the call, which would mean it blocked.
template <typename T>
std::optional<T> await(const std::function<void(std::function<void(T)>)>& start,
                       Answering answering = Answering::later) {
  // Shared, so an answer arriving after a failed wait has somewhere to go.
  auto reply = std::make_shared<Reply<T>>();
  start([reply](T value) {
    ++reply->count;
    // Later answers come from the main loop this thread runs.
    if (std::this_thread::get_id() != reply->caller ||
        (!reply->inCall && !g_main_context_is_owner(g_main_context_default())))
      reply->offMainContext = true;
    reply->value = std::move(value);
  });
  reply->inCall = false;
  if (answering == Answering::later) {
    EXPECT_EQ(reply->count, 0) << "answered inside the call";
  }
  if (!runUntil([&] { return reply->count > 0; })) return std::nullopt;
  // Whatever else is ready runs now, so a second answer would show.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(reply->count, 1);
  EXPECT_FALSE(reply->offMainContext);
  return reply->value;
}

// --- The keyring as the tests see it, straight through libsecret and D-Bus.

struct Item {
  std::string path, label;
  std::map<std::string, std::string> attributes;
  std::optional<std::string> secret;  // unset while locked
};

SecretService* service() {
  GError* error = nullptr;
  SecretService* s = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  EXPECT_NE(s, nullptr) << (error ? error->message : "");
  g_clear_error(&error);
  return s;
}

// Every item of the unlock service, with or without an account; no schema,
// so an item written under another schema name shows up as well.
std::vector<Item> items(const std::optional<std::string>& account = std::nullopt) {
  std::vector<Item> found;
  SecretService* s = service();
  if (!s) return found;
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, gpointer("service"), gpointer(Biometric::service.data()));
  if (account) g_hash_table_insert(attributes, gpointer("account"), gpointer(account->c_str()));
  GError* error = nullptr;
  GList* list = secret_service_search_sync(s, nullptr, attributes,
                                           SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                           nullptr, &error);
  EXPECT_EQ(error, nullptr) << error->message;
  g_clear_error(&error);
  g_hash_table_unref(attributes);
  for (GList* l = list; l; l = l->next) {
    SecretItem* it = SECRET_ITEM(l->data);
    Item item;
    item.path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(it));
    char* label = secret_item_get_label(it);
    item.label = label ? label : "";
    g_free(label);
    GHashTable* attrs = secret_item_get_attributes(it);
    GHashTableIter iter;
    gpointer k, v;
    g_hash_table_iter_init(&iter, attrs);
    while (g_hash_table_iter_next(&iter, &k, &v))
      item.attributes[static_cast<char*>(k)] = static_cast<char*>(v);
    g_hash_table_unref(attrs);
    if (SecretValue* value = secret_item_get_secret(it)) {
      gsize length = 0;
      const gchar* bytes = secret_value_get(value, &length);
      item.secret.emplace(bytes, length);
      secret_value_unref(value);
    }
    found.push_back(std::move(item));
  }
  g_list_free_full(list, g_object_unref);
  g_object_unref(s);
  return found;
}

std::string defaultCollectionPath() {
  std::string path;
  if (SecretService* s = service()) {
    GError* error = nullptr;
    SecretCollection* c = secret_collection_for_alias_sync(s, SECRET_COLLECTION_DEFAULT,
                                                           SECRET_COLLECTION_NONE, nullptr, &error);
    EXPECT_NE(c, nullptr) << (error ? error->message : "no default collection");
    g_clear_error(&error);
    if (c) {
      path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(c));
      g_object_unref(c);
    }
    g_object_unref(s);
  }
  return path;
}

GDBusConnection* sessionBus() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  EXPECT_NE(bus, nullptr);
  return bus;
}

GVariant* callSync(const char* path, const char* interface, const char* method, GVariant* args,
                   const char* type, const char* destination = secretsName) {
  GDBusConnection* bus = sessionBus();
  if (!bus) return nullptr;
  GError* error = nullptr;
  GVariant* r =
      g_dbus_connection_call_sync(bus, destination, path, interface, method, args, G_VARIANT_TYPE(type),
                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  EXPECT_NE(r, nullptr) << interface << "." << method << ": " << (error ? error->message : "");
  g_clear_error(&error);
  g_object_unref(bus);
  return r;
}

// Asks the daemon itself; libsecret's proxies may lag behind.
bool locked(const std::string& collection) {
  GVariant* r = callSync(collection.c_str(), "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), "(v)");
  if (!r) return false;
  GVariant* v = nullptr;
  g_variant_get(r, "(v)", &v);
  bool value = g_variant_get_boolean(v);
  g_variant_unref(v);
  g_variant_unref(r);
  return value;
}

void lock(const std::string& collection) {
  SecretService* s = service();
  ASSERT_NE(s, nullptr);
  GList* objects = nullptr;
  GError* error = nullptr;
  SecretCollection* c =
      secret_collection_for_alias_sync(s, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  g_clear_error(&error);
  ASSERT_NE(c, nullptr);
  objects = g_list_append(objects, c);
  // Locking never prompts.
  secret_service_lock_sync(s, objects, nullptr, nullptr, &error);
  EXPECT_EQ(error, nullptr) << error->message;
  g_clear_error(&error);
  g_list_free(objects);
  g_object_unref(c);
  g_object_unref(s);
  EXPECT_TRUE(locked(collection));
}

// Unlocking through the API would prompt; gnome-keyring's private interface
// takes the password directly.
void unlock(const std::string& collection) {
  const char* password = g_getenv(passwordVariable);
  ASSERT_NE(password, nullptr);
  GVariant* opened = callSync("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
                              g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)");
  ASSERT_NE(opened, nullptr);
  const char* session = nullptr;
  GVariant* output = nullptr;
  g_variant_get(opened, "(v&o)", &output, &session);
  GVariant* r =
      callSync("/org/freedesktop/secrets", "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
               "UnlockWithMasterPassword",
               g_variant_new("(o(o@ay@ays))", collection.c_str(), session,
                             g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                             g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password, strlen(password), 1),
                             "text/plain"),
               "()");
  if (r) g_variant_unref(r);
  if (GVariant* closed = callSync(session, "org.freedesktop.Secret.Session", "Close", nullptr, "()"))
    g_variant_unref(closed);
  g_variant_unref(output);
  g_variant_unref(opened);
  EXPECT_FALSE(locked(collection));
}

// Removes what earlier tests left, without the store under test.
void clearAll() {
  SecretService* s = service();
  ASSERT_NE(s, nullptr);
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, gpointer("service"), gpointer(Biometric::service.data()));
  GError* error = nullptr;
  secret_service_clear_sync(s, nullptr, attributes, nullptr, &error);
  EXPECT_EQ(error, nullptr) << error->message;
  g_clear_error(&error);
  g_hash_table_unref(attributes);
  g_object_unref(s);
  ASSERT_TRUE(items().empty());
}

// The Secret Service method calls this process sends (libsecret shares the
// process's session bus connection), and the content types of the secrets
// it creates: gnome-keyring answers "text/plain" whatever was stored.
class SentCalls {
 public:
  SentCalls() : bus_(sessionBus()) {
    if (bus_) filter_ = g_dbus_connection_add_filter(bus_, record, this, nullptr);
  }
  ~SentCalls() {
    if (bus_) {
      g_dbus_connection_remove_filter(bus_, filter_);
      g_object_unref(bus_);
    }
  }
  void clear() {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.clear();
    contentTypes_.clear();
  }
  std::vector<std::string> createdContentTypes() const {
    std::lock_guard<std::mutex> hold(lock_);
    return contentTypes_;
  }
  std::vector<std::string> list() const {
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
  }
  bool contains(const std::string& call) const {
    auto all = list();
    return std::find(all.begin(), all.end(), call) != all.end();
  }

 private:
  // Runs on GDBus's worker thread.
  static GDBusMessage* record(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
    auto* self = static_cast<SentCalls*>(data);
    // By interface: proxies send to the service's unique name, not to
    // org.freedesktop.secrets.
    const char* interface = g_dbus_message_get_interface(message);
    if (!incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
        g_str_has_prefix(interface ? interface : "", "org.freedesktop.Secret.")) {
      const char* member = g_dbus_message_get_member(message);
      std::lock_guard<std::mutex> hold(self->lock_);
      self->calls_.push_back(std::string(interface) + "." + (member ? member : ""));
      // CreateItem(properties, (session, parameters, value, content type), replace)
      GVariant* body = g_dbus_message_get_body(message);
      if (g_strcmp0(member, "CreateItem") == 0 && body &&
          g_variant_is_of_type(body, G_VARIANT_TYPE("(a{sv}(oayays)b)"))) {
        const char* type = nullptr;
        g_variant_get(body, "(@a{sv}(@o@ay@ay&s)b)", nullptr, nullptr, nullptr, nullptr, &type, nullptr);
        self->contentTypes_.emplace_back(type);
      }
    }
    return message;
  }
  GDBusConnection* bus_ = nullptr;
  guint filter_ = 0;
  mutable std::mutex lock_;
  std::vector<std::string> calls_, contentTypes_;
};

bool onBus(const char* name) {
  GVariant* r = callSync("/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                         g_variant_new("(s)", name), "(b)", "org.freedesktop.DBus");
  gboolean owned = FALSE;  // "b" writes a whole gboolean: a C++ bool would take its neighbours with it
  if (r) {
    g_variant_get(r, "(b)", &owned);
    g_variant_unref(r);
  }
  return owned != FALSE;
}

bool startable(const char* name) {
  GVariant* r = callSync("/org/freedesktop/DBus", "org.freedesktop.DBus", "ListActivatableNames", nullptr,
                         "(as)", "org.freedesktop.DBus");
  bool found = false;
  if (r) {
    GVariantIter* names = nullptr;
    const char* n = nullptr;
    g_variant_get(r, "(as)", &names);
    while (g_variant_iter_next(names, "&s", &n)) found = found || g_str_equal(n, name);
    g_variant_iter_free(names);
    g_variant_unref(r);
  }
  return found;
}

// --- The services the core sees.

class Sensor final : public platform::Biometry {
 public:
  std::optional<std::string> value = "Touch ID";
  std::optional<std::string> kind() const override { return value; }
  void evaluate(const std::string&, const std::string&, std::function<void(bool)> reply) override {
    reply(false);
  }
  void cancelAll() override {}
};

class StoreTest : public ::testing::Test {
 protected:
  Sensor sensor;
  gtk::SecretServiceStore store;
  Biometric::Vault vault{sensor, store};

  std::optional<bool> saved(const std::string& password, const std::string& user,
                            Answering answering = Answering::later) {
    return await<bool>([&](auto done) { vault.save(password, user, std::move(done)); }, answering);
  }

  std::optional<bool> has(const std::string& user, Answering answering = Answering::later) {
    return await<bool>([&](auto done) { vault.has(user, std::move(done)); }, answering);
  }

  // Nothing as well when nothing answered, which has failed the test already.
  std::optional<std::string> read(const std::string& user) {
    auto answer = await<std::optional<std::string>>([&](auto done) { vault.read(user, std::move(done)); });
    return answer ? *answer : std::nullopt;
  }

  bool removed(const std::string& user) {
    return await<bool>([&](auto done) { vault.remove(user, [done] { done(true); }); }).has_value();
  }

  // A store that cannot reach a secret service answers every call, and each
  // answer says nothing was done.
  void expectUnavailable() {
    EXPECT_EQ(saved("pw", "Ann"), false);
    EXPECT_EQ(has("Ann"), false);
    EXPECT_EQ(read("Ann"), std::nullopt);
    EXPECT_TRUE(removed("Ann"));
  }
};

// Runs against the keyring run-with-keyring.sh made: it creates, deletes and
// locks items, so it refuses any other keyring.
class KeyringTest : public StoreTest {
 protected:
  std::string collection;
  void SetUp() override {
    ASSERT_NE(g_getenv(passwordVariable), nullptr) << "run through run-with-keyring.sh";
    ASSERT_FALSE(startable(secretsName)) << "not the private bus of run-with-keyring.sh";
    collection = defaultCollectionPath();
    ASSERT_FALSE(collection.empty());
    if (locked(collection)) unlock(collection);
    clearAll();
  }
  void TearDown() override {
    if (!collection.empty() && locked(collection)) unlock(collection);
  }
};

TEST_F(KeyringTest, SavingTwiceLeavesOneItemWithTheSecondPassword) {
  SentCalls sent;
  EXPECT_EQ(saved("first password", "Ann"), true);
  EXPECT_EQ(saved("second password", "Ann"), true);

  auto all = items();
  ASSERT_EQ(all.size(), 1u);
  const Item& item = all.front();
  EXPECT_EQ(item.label, "Velmora unlock (ann)");
  EXPECT_EQ(item.label, Biometric::label("Ann"));
  std::map<std::string, std::string> attributes{
      {"service", "app.velmora.unlock"}, {"account", "ann"}, {"xdg:schema", "app.velmora.unlock"}};
  EXPECT_EQ(item.attributes, attributes);
  EXPECT_EQ(item.path.rfind(collection + "/", 0), 0u) << item.path << " is not in " << collection;
  EXPECT_EQ(item.secret, "second password");
  EXPECT_EQ(sent.createdContentTypes(), std::vector<std::string>({"text/plain", "text/plain"}));

  EXPECT_EQ(has("Ann"), true);
  EXPECT_EQ(read("Ann"), "second password");
}

TEST_F(KeyringTest, NamesDifferingInCaseShareOneItem) {
  struct Case {
    std::string savedAs, readAs, account;
  };
  for (const Case& c : std::vector<Case>{{"ÅSA", "åsa", "åsa"},
                                         {"åsa", "ÅSA", "åsa"},
                                         {"Ann", "ann", "ann"},
                                         {"ann", "ANN", "ann"},
                                         {"ΣΑΣ", "σας", "σας"}}) {
    SCOPED_TRACE(c.savedAs + " / " + c.readAs);
    clearAll();
    EXPECT_EQ(saved("one", c.savedAs), true);
    EXPECT_EQ(has(c.readAs), true);
    EXPECT_EQ(read(c.readAs), "one");

    EXPECT_EQ(saved("two", c.readAs), true);
    auto all = items();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.front().attributes["account"], c.account);
    EXPECT_EQ(all.front().label, "Velmora unlock (" + c.account + ")");
    EXPECT_EQ(read(c.savedAs), "two");
  }
}

TEST_F(KeyringTest, PasswordsRoundTripByteForByte) {
  for (const std::string& password :
       std::vector<std::string>{"pässwörd ✓ 日本", "plain", "  spaces  at both ends  ", "🔑\t\"quoted\"\n",
                                std::string(4096, 'x') + "ü"}) {
    SCOPED_TRACE(password.substr(0, 40));
    EXPECT_EQ(saved(password, "Ann"), true);
    auto all = items("ann");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.front().secret, password);
    auto back = read("Ann");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->size(), password.size());
    EXPECT_EQ(*back, password);
    EXPECT_FALSE(loggedAnywhere(password));
  }
}

TEST_F(KeyringTest, LockedKeyringAnswersPresenceWithoutPromptAndStillAnswersReadsAndSaves) {
  ASSERT_EQ(saved("pässwörd", "Ann"), true);
  lock(collection);
  SentCalls sent;

  EXPECT_EQ(has("ANN"), true);
  EXPECT_EQ(has("Bob"), false);
  ASSERT_TRUE(sent.contains("org.freedesktop.Secret.Service.SearchItems")) << "the calls are not being seen";
  EXPECT_FALSE(sent.contains("org.freedesktop.Secret.Service.Unlock"));
  EXPECT_FALSE(sent.contains("org.freedesktop.Secret.Prompt.Prompt"));
  EXPECT_TRUE(locked(collection));

  // Headless, the keyring's unlock prompt cannot be shown: no password, and
  // still an answer.
  sent.clear();
  EXPECT_EQ(read("Ann"), std::nullopt);
  EXPECT_TRUE(sent.contains("org.freedesktop.Secret.Service.Unlock")) << "the read never asked to unlock";
  EXPECT_TRUE(locked(collection));

  // A save cannot happen either, and leaves the old password.
  EXPECT_EQ(saved("new", "Ann"), false);

  unlock(collection);
  EXPECT_EQ(read("Ann"), "pässwörd");
}

TEST_F(KeyringTest, WithoutBiometryNothingIsStoredOrFoundButRemovalWorks) {
  sensor.value.reset();
  EXPECT_EQ(saved("pw", "Ann", Answering::any), false);
  EXPECT_TRUE(items().empty());

  sensor.value = "Touch ID";
  ASSERT_EQ(saved("pw", "Ann"), true);
  sensor.value.reset();
  EXPECT_EQ(has("Ann", Answering::any), false);
  EXPECT_EQ(items("ann").size(), 1u);

  EXPECT_TRUE(removed("Ann"));
  EXPECT_TRUE(items().empty());
}

TEST_F(KeyringTest, MissingItemsStillAnswer) {
  ASSERT_EQ(saved("pw", "Bob"), true);

  EXPECT_TRUE(removed("Ann"));
  EXPECT_EQ(has("Ann"), false);
  EXPECT_EQ(read("Ann"), std::nullopt);
  // Removing the missing item left the other one alone.
  EXPECT_EQ(items().size(), 1u);

  EXPECT_TRUE(removed("BOB"));
  EXPECT_TRUE(items().empty());
  EXPECT_EQ(read("Bob"), std::nullopt);
}

// Whether the secret service's name has an owner, as the bus reports it.
class NameWatch {
 public:
  bool known = false, owned = false;
  NameWatch() {
    id_ = g_bus_watch_name(
        G_BUS_TYPE_SESSION, secretsName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, gpointer w) {
          static_cast<NameWatch*>(w)->known = static_cast<NameWatch*>(w)->owned = true;
        },
        +[](GDBusConnection*, const gchar*, gpointer w) {
          static_cast<NameWatch*>(w)->known = true;
          static_cast<NameWatch*>(w)->owned = false;
        },
        this, nullptr);
  }
  ~NameWatch() { g_bus_unwatch_name(id_); }

 private:
  guint id_ = 0;
};

void stopDaemon() {
  GVariant* r = callSync("/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                         g_variant_new("(s)", secretsName), "(u)", "org.freedesktop.DBus");
  ASSERT_NE(r, nullptr);
  guint32 pid = 0;
  g_variant_get(r, "(u)", &pid);
  g_variant_unref(r);
  ASSERT_GT(pid, 1u);
  NameWatch watch;
  ASSERT_TRUE(runUntil([&] { return watch.known; }));
  ASSERT_TRUE(watch.owned);
  ASSERT_EQ(kill(pid_t(pid), SIGTERM), 0);
  ASSERT_TRUE(runUntil([&] { return !watch.owned; }));
}

// A new daemon without the login password: the keyring stays locked, as
// after a login that did not unlock it.
void startDaemon() {
  NameWatch watch;
  const char* argv[] = {"gnome-keyring-daemon", "--start", "--components=secrets", nullptr};
  GError* error = nullptr;
  int status = 0;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
                           GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr, nullptr,
                           nullptr, nullptr, &status, &error))
      << error->message;
  ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr));
  ASSERT_TRUE(runUntil([&] { return watch.owned; }));
}

// These stop the daemon run-with-keyring.sh started, so each runs alone, on
// its bus, which cannot start one by itself.
class DaemonTest : public StoreTest {
 protected:
  void SetUp() override {
    ASSERT_NE(g_getenv(passwordVariable), nullptr) << "run through run-with-keyring.sh";
    ASSERT_FALSE(startable(secretsName)) << "not the private bus of run-with-keyring.sh";
    // Connected first, so the store meets a service that has gone away.
    ASSERT_EQ(saved("pässwörd", "Ann"), true);
    ASSERT_EQ(has("Ann"), true);
    stopDaemon();
  }
};

TEST_F(DaemonTest, AnswersOnceTheServiceHasStopped) {
  ASSERT_FALSE(onBus(secretsName));
  expectUnavailable();
}

// Such a daemon shows the items without their schema name until the keyring
// is first unlocked.
TEST_F(DaemonTest, ItemsOfAKeyringNeverUnlockedSinceStartArePresent) {
  startDaemon();
  // libsecret would go on using its session with the old daemon; a process
  // started now begins afresh.
  secret_service_disconnect();
  std::string collection = defaultCollectionPath();
  ASSERT_FALSE(collection.empty());
  ASSERT_TRUE(locked(collection));

  EXPECT_EQ(has("ANN"), true);
  EXPECT_EQ(has("Bob"), false);
  EXPECT_EQ(read("Ann"), std::nullopt);

  unlock(collection);
  EXPECT_EQ(read("Ann"), "pässwörd");
}

// For a bus without any secret service (run-with-keyring.sh --without-keyring).
class NoServiceTest : public StoreTest {};

TEST_F(NoServiceTest, AnswersWithoutASecretService) {
  ASSERT_FALSE(onBus(secretsName));
  ASSERT_FALSE(startable(secretsName));
  expectUnavailable();
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  g_log_set_writer_func(velmora::recordLog, nullptr, nullptr);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
