#include "platform/Platform.hpp"

namespace velmora::platform {

std::optional<std::string> OverriddenDefaults::string(std::string_view key) const {
  if (key == "origin" && overrides_.origin) return overrides_.origin;
  return stored_.string(key);
}

bool OverriddenDefaults::boolean(std::string_view key) const {
  if (key == "inspectable" && overrides_.inspectable) return true;
  return stored_.boolean(key);
}

std::string extensionDir(const std::optional<std::string>& explicitDir, const std::string& executableDir,
                         const std::string& installedDir, const std::function<bool(const std::string&)>& isDir) {
  if (explicitDir && !explicitDir->empty()) return *explicitDir;
  std::string beside = executableDir + "/webext";
  if (isDir(beside)) return beside;
  return installedDir;
}

std::optional<std::string> buildTreeIcons(const std::string& executableDir,
                                          const std::function<bool(const std::string&)>& isDir) {
  std::string beside = executableDir + "/icons";
  if (isDir(beside)) return beside;
  return std::nullopt;
}

}  // namespace velmora::platform
