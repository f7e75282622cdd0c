#pragma once
#include <glib/gi18n.h>

#include <string_view>

#include "app/Identity.hpp"

namespace velmora::platform {

// The few texts the page and the user see that differ between desktops.
struct Values {
  std::string_view platform;       // given to the bridge script
  std::string_view userAgentName;  // appended to the engine's user agent with the version
  std::string_view userAgentVersion;
  std::string_view reloadKey;         // shown on the fallback page
  std::string_view copiesFolderItem;  // the file menu item that opens the local copies
};

inline constexpr Values macValues{"mac", "VelmoraMac", "1.0", "\u21e7\u2318R", "Open Finder Copies Folder"};
inline constexpr Values linuxValues{"linux", "VelmoraLinux", Identity::version, "Ctrl+Shift+R",
                                    N_("Open Local Copies Folder")};

}  // namespace velmora::platform
