#include "platform/Platform.hpp"

namespace velmora::platform {
namespace {

// What the core meets when the desktop offers nothing: no settings, no
// sensor, no store, no file manager.
class NoDefaults final : public Defaults {
 public:
  std::optional<std::string> string(std::string_view) const override { return std::nullopt; }
  bool boolean(std::string_view) const override { return false; }
};

class NoBiometry final : public Biometry {
 public:
  std::optional<std::string> kind() const override { return std::nullopt; }
  void evaluate(const std::string&, const std::string&, std::function<void(bool)> reply) override { reply(false); }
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

// Time never passes: nothing fires.
class NoTimers final : public Timers {
 public:
  Id start(int, std::function<void()>) override { return ++last; }
  void cancel(Id) override {}

 private:
  Id last = 0;
};

const NoDefaults noDefaults;
NoBiometry noBiometry;
NoSecrets noSecrets;
NoWorkspace noWorkspace;
NoTimers noTimers;
Services current{&noDefaults, &noBiometry, &noSecrets, &noWorkspace, &noTimers};

}  // namespace

std::optional<std::string> OverriddenDefaults::string(std::string_view key) const {
  if (key == "origin" && overrides_.origin) return overrides_.origin;
  return stored_.string(key);
}

bool OverriddenDefaults::boolean(std::string_view key) const {
  if (key == "inspectable" && overrides_.inspectable) return true;
  return stored_.boolean(key);
}

const Defaults& defaults() { return *current.defaults; }
Biometry& biometry() { return *current.biometry; }
SecretStore& secrets() { return *current.secrets; }
Workspace& workspace() { return *current.workspace; }
Timers& timers() { return *current.timers; }

Scope::Scope(const Services& s) : previous_(current) {
  if (s.defaults) current.defaults = s.defaults;
  if (s.biometry) current.biometry = s.biometry;
  if (s.secrets) current.secrets = s.secrets;
  if (s.workspace) current.workspace = s.workspace;
  if (s.timers) current.timers = s.timers;
}

Scope::~Scope() { current = previous_; }

}  // namespace velmora::platform

namespace velmora::platform {

namespace {

// A folder of the build tree beside the executable, else the installed one.
std::string buildTreeOr(const std::string& executableDir, const std::string& name, const std::string& installedDir,
                        const std::function<bool(const std::string&)>& isDir) {
  std::string beside = executableDir + "/" + name;
  return isDir(beside) ? beside : installedDir;
}

}  // namespace

std::string extensionDir(const std::optional<std::string>& explicitDir, const std::string& executableDir,
                         const std::string& installedDir, const std::function<bool(const std::string&)>& isDir) {
  if (explicitDir && !explicitDir->empty()) return *explicitDir;
  return buildTreeOr(executableDir, "webext", installedDir, isDir);
}

std::string localeDir(const std::string& executableDir, const std::string& installedDir,
                      const std::function<bool(const std::string&)>& isDir) {
  return buildTreeOr(executableDir, "locale", installedDir, isDir);
}

std::optional<std::string> buildTreeIcons(const std::string& executableDir,
                                          const std::function<bool(const std::string&)>& isDir) {
  std::string beside = executableDir + "/icons";
  if (isDir(beside)) return beside;
  return std::nullopt;
}

}  // namespace velmora::platform
