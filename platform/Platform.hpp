#pragma once
// The little the display-free core needs from the desktop. The GTK build
// installs real implementations at start-up; tests install fakes.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Identity.hpp"

namespace velmora::platform {

// The application's settings ("origin", "inspectable"), read at every use.
class Defaults {
 public:
  virtual ~Defaults() = default;
  virtual std::optional<std::string> string(std::string_view key) const = 0;
  virtual bool boolean(std::string_view key) const = 0;
};

// The biometric sensor: which kind can unlock ("Touch ID", "Face ID" or
// none), and one check of the user's finger, answered once on the main
// context.
class Biometry {
 public:
  virtual ~Biometry() = default;
  virtual std::optional<std::string> kind() const = 0;
  // The same reading without waiting: `done` gets it, now or later, on the main loop.
  virtual void askKind(std::function<void(std::optional<std::string>)> done) const { done(kind()); }
  virtual void evaluate(const std::string& reason, const std::string& cancelTitle,
                        std::function<void(bool success)> reply) = 0;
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

class SecretStore;
class Workspace;
class Timers;

const Defaults& defaults();
Biometry& biometry();
SecretStore& secrets();
Workspace& workspace();
Timers& timers();

struct Services {
  const Defaults* defaults = nullptr;
  Biometry* biometry = nullptr;
  SecretStore* secrets = nullptr;
  Workspace* workspace = nullptr;
  Timers* timers = nullptr;
};

// Installs the services for the process (or a test); restores the previous
// ones when it goes out of scope. A service left null keeps the previous one.
class Scope {
 public:
  explicit Scope(const Services& services);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  Services previous_;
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
inline constexpr Values linuxValues{"linux", "VelmoraLinux", Identity::version, "Ctrl+Shift+R",
                                    "Open Local Copies Folder"};

}  // namespace velmora::platform

namespace velmora::platform {

// Where the web process extension is looked for: an explicit folder (the
// VELMORA_WEBEXT_DIR environment variable), then "webext" beside the
// executable (a build tree), then the installed folder.
std::string extensionDir(const std::optional<std::string>& explicitDir, const std::string& executableDir,
                         const std::string& installedDir, const std::function<bool(const std::string&)>& isDir);

// A folder of icons to add to the icon theme: "icons" beside the executable
// in a build tree; none when installed, where the theme finds the icon itself.
std::optional<std::string> buildTreeIcons(const std::string& executableDir,
                                          const std::function<bool(const std::string&)>& isDir);

}  // namespace velmora::platform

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

namespace velmora::platform {

// One-shot timers on the main loop, so that what waits for time is decided
// without one.
class Timers {
 public:
  using Id = unsigned;
  virtual ~Timers() = default;
  // Calls `fire` once, `seconds` from now; the id is never 0.
  virtual Id start(int seconds, std::function<void()> fire) = 0;
  // The timer will not fire; an id that has fired or is unknown is ignored.
  virtual void cancel(Id id) = 0;
};

}  // namespace velmora::platform

namespace velmora::platform {

// The desktop's folders and file manager.
class Workspace {
 public:
  virtual ~Workspace() = default;
  virtual std::string documentsDir() const = 0;
  // Shows the file manager with these items selected.
  virtual void showItems(const std::vector<std::string>& paths) = 0;
  // Hands a URL (web page, folder, mail address) to the desktop's default
  // application for it.
  virtual void open(const std::string& url) = 0;
};

}  // namespace velmora::platform
