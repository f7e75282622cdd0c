#pragma once
// The unlock passwords in the desktop's secret store, one per user, and the
// biometric check that releases them.
#include <glib/gi18n.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Platform.hpp"

namespace velmora::Biometric {

inline constexpr std::string_view service = "app.velmora.unlock";
// Given to the check as they are; the unlock dialog shows them translated.
// Translators: completes "Touch the fingerprint reader to %s"
inline constexpr std::string_view reason = N_("unlock your notes");
// Translators: the unlock dialog's button that gives up and leaves the page to ask for the password
inline constexpr std::string_view cancelTitle = N_("Use Password");

// The user name by the Unicode default lower-case mapping, the same in every
// locale; names that differ only in case share one item.
std::string userKey(std::string_view userName);

// The item's identity (service and user key) and its label.
platform::SecretStore::Key base(std::string_view userName);
std::string label(std::string_view userName);

// The passwords of one run, kept in `secrets` and released by `biometry`.
class Vault {
 public:
  Vault(platform::Biometry& biometry, platform::SecretStore& secrets);

  // The usable biometry, "Touch ID" or "Face ID", or none; asked afresh at
  // every read.
  std::optional<std::string> kind() const;

  // Each answers exactly once, on the main context. Those for one user (by
  // user key) reach the store one at a time, in the order they were made.
  void save(const std::string& password, std::string_view userName, std::function<void(bool stored)> done);
  void has(std::string_view userName, std::function<void(bool present)> done);
  void read(std::string_view userName, std::function<void(std::optional<std::string> password)> done);
  void remove(std::string_view userName, std::function<void()> done);

  // Every document of the page that asked is gone (the main frame has a new
  // one, or its web process ended): the unlocks under way end at once with
  // absent, their checks cancelled, and no password is read for them.
  void documentsGone();

  // Checks the user's finger, then reads the password; absent on any failure.
  void unlock(std::string_view userName, std::function<void(std::optional<std::string> password)> completion);

  // Shared by the copies of a vault and held by the calls under way, so an
  // answer arriving after the vault is gone still finds its queue.
  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velmora::Biometric
