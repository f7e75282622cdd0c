/*
 * Layers one run's overrides over the stored settings, and picks the folders the application loads
 * its own files from. The folder functions reach the disk only through the caller's isDir, so
 * their choice depends on their arguments alone.
 */
#include "platform/Platform.hpp"

namespace velmora::platform {

std::optional<std::string> OverriddenDefaults::string(std::string_view key) const {
  // An origin override that is set wins even when it is an empty string; other keys go straight to
  // the stored settings.
  if (key == "origin" && overrides_.origin) return overrides_.origin;
  return stored_.string(key);
}

bool OverriddenDefaults::boolean(std::string_view key) const {
  // The override can only switch this on: when it is false, the stored value still decides.
  if (key == "inspectable" && overrides_.inspectable) return true;
  return stored_.boolean(key);
}

namespace {

// A folder of the build tree beside the executable, else the installed one.
std::string buildTreeOr(const std::string& executableDir, const std::string& name,
                        const std::string& installedDir,
                        const std::function<bool(const std::string&)>& isDir) {
  std::string beside = executableDir + "/" + name;
  // The installed folder is returned without asking isDir, so callers may get a path that does not
  // exist.
  return isDir(beside) ? beside : installedDir;
}

}  // namespace

std::string extensionDir(const std::optional<std::string>& explicitDir, const std::string& executableDir,
                         const std::string& installedDir,
                         const std::function<bool(const std::string&)>& isDir) {
  // An empty value counts as unset; any other is taken as it is, with no isDir check and no
  // fallback.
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
