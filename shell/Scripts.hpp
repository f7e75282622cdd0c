#pragma once
#include <string_view>

namespace velmora::Scripts {

// Tells the shell, through "velmoraTitlebar", whether the pointer is over an
// empty part of the page's title bar area, and the colour under the window
// buttons; posts only changes.
extern const std::string_view titlebar;

// Page signals sent when the window enters and leaves full screen.
inline constexpr std::string_view enterFullScreen = "document.documentElement.dataset.fullscreen = '1'";
inline constexpr std::string_view leaveFullScreen = "delete document.documentElement.dataset.fullscreen";

}  // namespace velmora::Scripts
