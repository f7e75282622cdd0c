#pragma once
// Where the application's own files are found, in a build tree or installed.
#include <functional>
#include <optional>
#include <string>

namespace velmora::platform {

// Where the web process extension is looked for: an explicit folder (the
// VELMORA_WEBEXT_DIR environment variable), then "webext" beside the
// executable (a build tree), then the installed folder.
std::string extensionDir(const std::optional<std::string>& explicitDir, const std::string& executableDir,
                         const std::string& installedDir,
                         const std::function<bool(const std::string&)>& isDir);

// Where the translations are: "locale" beside the executable (a build
// tree, which the build fills with its compiled catalogues), else the
// installed folder.
std::string localeDir(const std::string& executableDir, const std::string& installedDir,
                      const std::function<bool(const std::string&)>& isDir);

// A folder of icons to add to the icon theme: "icons" beside the executable
// in a build tree; none when installed, where the theme finds the icon itself.
std::optional<std::string> buildTreeIcons(const std::string& executableDir,
                                          const std::function<bool(const std::string&)>& isDir);

}  // namespace velmora::platform
