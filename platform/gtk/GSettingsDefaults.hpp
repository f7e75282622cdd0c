#pragma once
// The settings, from GSettings.
#include <gio/gio.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/Defaults.hpp"

namespace velmora::gtk {

// Settings from the GSettings schema app.velmora.Velmora, found in the build
// tree or where it was installed. Without a schema every key reads unset.
// The application's GSettings, found as GSettingsDefaults finds them; null
// without a schema.
GSettings* newApplicationSettings();

class GSettingsDefaults final : public platform::Defaults {
 public:
  GSettingsDefaults();
  ~GSettingsDefaults() override;
  std::optional<std::string> string(std::string_view key) const override;
  bool boolean(std::string_view key) const override;

 private:
  GSettings* settings_ = nullptr;
};

}  // namespace velmora::gtk
