/*
 * Filters a context menu in one pass: keeps() judges each item by itself, while kept() also
 * decides on separators, which depend on their neighbours.
 */
#include "shell/ContextMenu.hpp"

#include <optional>

namespace velmora::ContextMenu {

bool keeps(Item item, bool inspectable) {
  switch (item) {
    case Item::OpenLinkInNewWindow:
    case Item::OpenImageInNewWindow:
    case Item::OpenFrameInNewWindow:
    case Item::OpenVideoInNewWindow:
    case Item::OpenAudioInNewWindow:
      return false;
    case Item::InspectElement:
      return inspectable;
    case Item::DownloadLink:
    case Item::DownloadImage:
    case Item::DownloadVideo:
    case Item::DownloadAudio:
    case Item::SpellingGuess:
    case Item::Reload:
    case Item::Separator:
    case Item::Other:
      return true;
  }
  return true;
}

const char* shellCommand(Item item) { return item == Item::Reload ? "reload" : nullptr; }

std::vector<bool> kept(const std::vector<Item>& menu, bool inspectable) {
  std::vector<bool> keep(menu.size(), false);
  constexpr size_t none = size_t(-1);
  // Set only after a kept item and confirmed by the next one, so dropped items in between do not
  // matter: Separator, Reload, Separator, Separator, OpenLinkInNewWindow, Other keeps the items at
  // 1, 2 and 5.
  size_t pending = none;  // a separator waiting for an item after it
  bool any = false;
  for (size_t i = 0; i < menu.size(); ++i) {
    if (menu[i] == Item::Separator) {
      if (any && pending == none) pending = i;
      continue;
    }
    if (!keeps(menu[i], inspectable)) continue;
    if (pending != none) keep[pending] = true;
    pending = none;
    keep[i] = any = true;
  }
  return keep;
}

}  // namespace velmora::ContextMenu
