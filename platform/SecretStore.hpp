#pragma once
#include <functional>
#include <optional>
#include <string>

namespace velmora::platform {

// The desktop's secret store. Every operation answers once, on the main
// context, possibly after the keyring has shown its own unlock prompt.
class SecretStore {
 public:
  struct Key {
    std::string service;
    std::string account;
    bool operator==(const Key&) const = default;
  };
  virtual ~SecretStore() = default;
  virtual void add(const Key& key, const std::string& label, const std::string& secret,
                   std::function<void(bool stored)> done) = 0;
  // Never prompts; a locked item counts as present.
  virtual void contains(const Key& key, std::function<void(bool present)> done) = 0;
  virtual void read(const Key& key, std::function<void(std::optional<std::string> secret)> done) = 0;
  virtual void remove(const Key& key, std::function<void()> done) = 0;
};

}  // namespace velmora::platform
