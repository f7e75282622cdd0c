#pragma once
// The little the display-free core needs from the desktop. The GTK build
// installs real implementations at start-up; tests install fakes.
#include <optional>
#include <string>
#include <string_view>

namespace velmora::platform {

// The application's settings ("origin", "inspectable"), read at every use.
class Defaults {
 public:
  virtual ~Defaults() = default;
  virtual std::optional<std::string> string(std::string_view key) const = 0;
  virtual bool boolean(std::string_view key) const = 0;
};

// Which biometric sensor can unlock: "Touch ID", "Face ID" or none.
class Biometry {
 public:
  virtual ~Biometry() = default;
  virtual std::optional<std::string> kind() const = 0;
};

// Values given for one run (the command line) win over the stored settings.
struct Overrides {
  std::optional<std::string> origin;
  bool inspectable = false;
};

class OverriddenDefaults final : public Defaults {
 public:
  OverriddenDefaults(Overrides overrides, const Defaults& stored) : overrides_(std::move(overrides)), stored_(stored) {}
  std::optional<std::string> string(std::string_view key) const override;
  bool boolean(std::string_view key) const override;

 private:
  Overrides overrides_;
  const Defaults& stored_;
};

const Defaults& defaults();
const Biometry& biometry();

// Installs the services for the process (or a test); restores the previous
// ones when it goes out of scope.
class Scope {
 public:
  Scope(const Defaults& defaults, const Biometry& biometry);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  const Defaults* previousDefaults_;
  const Biometry* previousBiometry_;
};

}  // namespace velmora::platform

namespace velmora::platform {

// The few texts the page and the user see that differ between desktops.
struct Values {
  std::string_view platform;          // given to the bridge script
  std::string_view userAgentName;     // appended to the engine's user agent with the version
  std::string_view userAgentVersion;
  std::string_view reloadKey;         // shown on the fallback page
  std::string_view copiesFolderItem;  // the file menu item that opens the local copies
};

inline constexpr Values macValues{"mac", "VelmoraMac", "1.0", "\u21e7\u2318R", "Open Finder Copies Folder"};
inline constexpr Values linuxValues{"linux", "VelmoraLinux", "1.0", "Ctrl+Shift+R", "Open Local Copies Folder"};

}  // namespace velmora::platform

#include <functional>

namespace velmora::platform {

// Where the web process extension is looked for: an explicit folder (the
// VELMORA_WEBEXT_DIR environment variable), then "webext" beside the
// executable (a build tree), then the installed folder.
std::string extensionDir(const std::optional<std::string>& explicitDir, const std::string& executableDir,
                         const std::string& installedDir, const std::function<bool(const std::string&)>& isDir);

}  // namespace velmora::platform
