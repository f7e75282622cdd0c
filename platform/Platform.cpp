#include "platform/Platform.hpp"

namespace velmora::platform {
namespace {

class NoDefaults final : public Defaults {
 public:
  std::optional<std::string> string(std::string_view) const override { return std::nullopt; }
  bool boolean(std::string_view) const override { return false; }
};

class NoBiometry final : public Biometry {
 public:
  std::optional<std::string> kind() const override { return std::nullopt; }
};

const NoDefaults noDefaults;
const NoBiometry noBiometry;
const Defaults* currentDefaults = &noDefaults;
const Biometry* currentBiometry = &noBiometry;

}  // namespace

std::optional<std::string> OverriddenDefaults::string(std::string_view key) const {
  if (key == "origin" && overrides_.origin) return overrides_.origin;
  return stored_.string(key);
}

bool OverriddenDefaults::boolean(std::string_view key) const {
  if (key == "inspectable" && overrides_.inspectable) return true;
  return stored_.boolean(key);
}

const Defaults& defaults() { return *currentDefaults; }
const Biometry& biometry() { return *currentBiometry; }

Scope::Scope(const Defaults& d, const Biometry& b)
    : previousDefaults_(currentDefaults), previousBiometry_(currentBiometry) {
  currentDefaults = &d;
  currentBiometry = &b;
}

Scope::~Scope() {
  currentDefaults = previousDefaults_;
  currentBiometry = previousBiometry_;
}

}  // namespace velmora::platform

namespace velmora::platform {

std::string extensionDir(const std::optional<std::string>& explicitDir, const std::string& executableDir,
                         const std::string& installedDir, const std::function<bool(const std::string&)>& isDir) {
  if (explicitDir && !explicitDir->empty()) return *explicitDir;
  std::string beside = executableDir + "/webext";
  if (isDir(beside)) return beside;
  return installedDir;
}

}  // namespace velmora::platform
