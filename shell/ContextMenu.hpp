#pragma once
// Which of the engine's stock context menu items the page's menu keeps.
#include <vector>

namespace velmora::ContextMenu {

// The stock items the rule is about; every other item is Other.
enum class Item {
  OpenLinkInNewWindow,
  OpenImageInNewWindow,
  OpenFrameInNewWindow,
  OpenVideoInNewWindow,
  OpenAudioInNewWindow,
  DownloadLink,
  DownloadImage,
  DownloadVideo,
  DownloadAudio,
  InspectElement,
  SpellingGuess,
  Reload,
  Separator,
  Other,
};

// The application has one window: nothing may open a second one. Downloads
// stay (they go to the Downloads folder), the inspector only when the web
// view is inspectable.
bool keeps(Item item, bool inspectable);

// The shell's command that stands in for an item, when one does. The engine's
// Reload loads the view's document again, which on the fallback page (no
// address of its own) is an empty page; the application's Reload brings the
// start page back there and reloads an own page in place, as it does from
// the keys and the menu.
const char* shellCommand(Item item);

// Which items of a menu stay, in order: those keeps() allows, less the
// separators that no longer separate anything (first, last, or doubled).
std::vector<bool> kept(const std::vector<Item>& menu, bool inspectable);

}  // namespace velmora::ContextMenu
