#pragma once
// The secret store of a Linux desktop.
#include <functional>
#include <optional>
#include <string>

#include "platform/SecretStore.hpp"

namespace velmora::gtk {

// Secret Service items (libsecret) of the schema "app.velmora.unlock", with
// the string attributes "service" and "account" and the secret as UTF-8
// text. Every operation is asynchronous and answers on the main context.
class SecretServiceStore final : public platform::SecretStore {
 public:
  SecretServiceStore();
  ~SecretServiceStore() override;
  void add(const Key& key, const std::string& label, const std::string& secret,
           std::function<void(bool stored)> done) override;
  void contains(const Key& key, std::function<void(bool present)> done) override;
  void read(const Key& key, std::function<void(std::optional<std::string> secret)> done) override;
  void remove(const Key& key, std::function<void()> done) override;
};

}  // namespace velmora::gtk
