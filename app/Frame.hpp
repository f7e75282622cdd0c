#pragma once
// The main window's saved frame, kept under the name "VelmoraMain".
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::string_view frameName = "VelmoraMain";

struct Frame {
  static constexpr int defaultWidth = 1280, defaultHeight = 820;
  static constexpr int minWidth = 620, minHeight = 420;
  int width = defaultWidth;
  int height = defaultHeight;
  bool maximized = false;
  bool operator==(const Frame&) const = default;

  // From the saved key file text; whatever is missing, unreadable or smaller
  // than the minimum falls back to the first-run value.
  static Frame read(std::string_view keyFileText);
  // The key file text with this frame saved, keeping other groups of `previous`.
  std::string write(std::string_view previous) const;

  // What to store when the window closes or the application quits: the
  // key file text, or nothing to store. A hidden window no longer knows it
  // was maximized, so what was saved when it was hidden stands; a size below
  // the minimum is a window not yet laid out.
  static std::optional<std::string> toSave(bool visible, const Frame& current, std::string_view previous);
};

}  // namespace velmora
