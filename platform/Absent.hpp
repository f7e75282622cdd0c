#pragma once
// What the core meets where the desktop offers nothing: no settings, no
// sensor, no store, no file manager, and time that never passes.
#include "platform/Platform.hpp"

namespace velmora::platform {

class NoDefaults final : public Defaults {
 public:
  std::optional<std::string> string(std::string_view) const override { return std::nullopt; }
  bool boolean(std::string_view) const override { return false; }
};

class NoBiometry final : public Biometry {
 public:
  std::optional<std::string> kind() const override { return std::nullopt; }
  void evaluate(const std::string&, const std::string&, std::function<void(bool)> reply) override {
    reply(false);
  }
  void cancelAll() override {}  // each check answered as it was asked
};

class NoSecrets final : public SecretStore {
 public:
  void add(const Key&, const std::string&, const std::string&, std::function<void(bool)> done) override {
    done(false);
  }
  void contains(const Key&, std::function<void(bool)> done) override { done(false); }
  void read(const Key&, std::function<void(std::optional<std::string>)> done) override { done(std::nullopt); }
  void remove(const Key&, std::function<void()> done) override { done(); }
};

class NoWorkspace final : public Workspace {
 public:
  std::string documentsDir() const override { return {}; }
  void showItems(const std::vector<std::string>&) override {}
  void open(const std::string&) override {}
};

class NoTimers final : public Timers {
 public:
  // Counting up before returning makes the first id 1, as 0 is not a valid id.
  Id start(int, std::function<void()>) override { return ++last_; }
  void cancel(Id) override {}

 private:
  Id last_ = 0;
};

}  // namespace velmora::platform
