#include <memory>

#include "platform/gtk/SecretServiceStore.hpp"

#include <libsecret/secret.h>

namespace velmora::gtk {
namespace {

// The store's own failures (no daemon, a locked keyring nobody unlocks) are
// worth a warning; what they carry never includes the secret.
void warn(const char* what, const GError* error) {
  if (error) g_warning("Secret store: could not %s: %s", what, error->message);
}

// DONT_MATCH_NAME: a keyring still locked since the daemon started shows its
// items without their schema name, so matching on it would hide them.
const SecretSchema schema = {
    "app.velmora.unlock",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
};

// The answer waiting for one call; libsecret runs the callback once, on the
// main context of the caller.
template <typename Done>
Done* pending(Done&& done) {
  return new Done(std::move(done));
}

template <typename Done>
std::unique_ptr<Done> take(gpointer data) {
  return std::unique_ptr<Done>(static_cast<Done*>(data));
}

using Stored = std::function<void(bool)>;
using Present = std::function<void(bool)>;
using Read = std::function<void(std::optional<std::string>)>;
using Removed = std::function<void()>;

void onStored(GObject*, GAsyncResult* result, gpointer data) {
  auto done = take<Stored>(data);
  g_autoptr(GError) error = nullptr;
  bool stored = secret_password_store_finish(result, &error);
  warn("store an unlock password", error);
  (*done)(stored);
}

void onSearched(GObject*, GAsyncResult* result, gpointer data) {
  auto done = take<Present>(data);
  g_autoptr(GError) error = nullptr;
  GList* items = secret_password_search_finish(result, &error);
  warn("look for an unlock password", error);
  bool present = items != nullptr;
  g_list_free_full(items, g_object_unref);
  (*done)(present);
}

void onLookedUp(GObject*, GAsyncResult* result, gpointer data) {
  auto done = take<Read>(data);
  g_autoptr(GError) error = nullptr;
  // Null without an error when nothing matches or the unlock prompt was
  // dismissed (or could not be shown).
  SecretValue* value = secret_password_lookup_binary_finish(result, &error);
  warn("read an unlock password", error);
  std::optional<std::string> secret;
  if (value) {
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    secret.emplace(bytes, length);
    secret_value_unref(value);
  }
  (*done)(std::move(secret));
}

void onCleared(GObject*, GAsyncResult* result, gpointer data) {
  auto done = take<Removed>(data);
  g_autoptr(GError) error = nullptr;
  secret_password_clear_finish(result, &error);
  warn("remove an unlock password", error);
  (*done)();
}

}  // namespace

SecretServiceStore::SecretServiceStore() = default;
SecretServiceStore::~SecretServiceStore() = default;

void SecretServiceStore::add(const Key& key, const std::string& label, const std::string& secret,
                             std::function<void(bool)> done) {
  // The value keeps its own copy in the keyring library's locked memory;
  // binary so the length is exact, not up to a first NUL.
  SecretValue* value = secret_value_new(secret.data(), gssize(secret.size()), "text/plain");
  secret_password_store_binary(&schema, SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, onStored,
                               pending(std::move(done)), "service", key.service.c_str(), "account",
                               key.account.c_str(), nullptr);
  secret_value_unref(value);
}

void SecretServiceStore::contains(const Key& key, std::function<void(bool)> done) {
  // Neither unlocking nor loading secrets: no prompt, and locked items count.
  secret_password_search(&schema, SECRET_SEARCH_NONE, nullptr, onSearched, pending(std::move(done)),
                         "service", key.service.c_str(), "account", key.account.c_str(), nullptr);
}

void SecretServiceStore::read(const Key& key, std::function<void(std::optional<std::string>)> done) {
  // Finished as binary (onLookedUp), so the bytes come back whatever their
  // length or content type.
  secret_password_lookup(&schema, nullptr, onLookedUp, pending(std::move(done)), "service",
                         key.service.c_str(), "account", key.account.c_str(), nullptr);
}

void SecretServiceStore::remove(const Key& key, std::function<void()> done) {
  secret_password_clear(&schema, nullptr, onCleared, pending(std::move(done)), "service", key.service.c_str(),
                        "account", key.account.c_str(), nullptr);
}

}  // namespace velmora::gtk
