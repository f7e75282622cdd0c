// The page's context menu: the engine's items the shell keeps, and its own.
#include <glib/gi18n.h>

#include "app/Menus.hpp"
#include "platform/Values.hpp"
#include "platform/gtk/Application.hpp"
#include "shell/ContextMenu.hpp"

namespace velmora::gtk {
namespace {

// Translates the engine's item into the shell's own kinds, so that ContextMenu can decide without
// knowing WebKit. Separators are recognised first, as they have no stock action to go by. An
// action that isn't listed becomes Other, and what happens to it is up to ContextMenu::kept.
ContextMenu::Item itemOf(WebKitContextMenuItem* item) {
  using ContextMenu::Item;
  if (webkit_context_menu_item_is_separator(item)) return Item::Separator;
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
      return Item::OpenLinkInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
      return Item::OpenImageInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
      return Item::OpenFrameInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
      return Item::OpenVideoInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
      return Item::OpenAudioInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
      return Item::DownloadLink;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
      return Item::DownloadImage;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
      return Item::DownloadVideo;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
      return Item::DownloadAudio;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return Item::InspectElement;
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
      return Item::SpellingGuess;
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      return Item::Reload;
    default:
      return Item::Other;
  }
}

// An item that runs the application's command, under the menu's title for it.
WebKitContextMenuItem* commandItem(Application& a, const char* name) {
  // Both the action and a menu command of the same name are needed, the first to run and the
  // second for its title. Without either the result is null, and the caller leaves the engine's
  // item in place.
  GAction* action = g_action_map_lookup_action(G_ACTION_MAP(a.app), name);
  if (!action) return nullptr;
  for (const Menus::Command& command : Menus::commands(platform::linuxValues))
    if (command.action == name)
      return webkit_context_menu_item_new_from_gaction(action, command.title.c_str(), nullptr);
  return nullptr;
}

gboolean onContextMenu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                       Application& a) {
  // The press that opened the menu is the one its download items count as.
  const auto press = a.gestures.current(true);
  // A link around an image has two addresses here, and each is recorded with the same press, since
  // the menu may offer to download either.
  for (const char* uri : {webkit_hit_test_result_get_link_uri(hit), webkit_hit_test_result_get_image_uri(hit),
                          webkit_hit_test_result_get_media_uri(hit)})
    if (uri) a.gestures.actionAllowed(uri, press);
  // The items are copied out first because the loop below changes the menu, and walking its list
  // meanwhile would follow nodes that are gone. `kinds` runs parallel to `items`, and so does
  // `keep`.
  std::vector<WebKitContextMenuItem*> items;
  std::vector<ContextMenu::Item> kinds;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    items.push_back(WEBKIT_CONTEXT_MENU_ITEM(l->data));
    kinds.push_back(itemOf(items.back()));
  }
  const bool inspectable = webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view));
  const std::vector<bool> keep = ContextMenu::kept(kinds, inspectable);
  for (size_t i = 0; i < items.size(); ++i) {
    if (!keep[i]) {
      webkit_context_menu_remove(menu, items[i]);
    } else if (const char* command = ContextMenu::shellCommand(kinds[i])) {
      if (WebKitContextMenuItem* own = commandItem(a, command)) {
        // The position is looked up while the engine's item is still in the menu, and afresh each
        // time, since earlier removals make `i` differ from it. With the item at position 3, the
        // shell's own goes in at 3 and pushes it to 4, and then it is removed.
        webkit_context_menu_insert(menu, own, g_list_index(webkit_context_menu_get_items(menu), items[i]));
        webkit_context_menu_remove(menu, items[i]);
      }
    }
  }
  return FALSE;  // the engine shows what is left (nothing: no menu)
}

}  // namespace

// The handler keeps a reference to the application, so the application has to outlive this
// connection.
void connectContextMenu(Application& a) {
  a.shellSignals.connect<gboolean(WebKitWebView*, WebKitContextMenu*, WebKitHitTestResult*)>(
      a.view->widget(), "context-menu", [&a](WebKitWebView* v, WebKitContextMenu* m, WebKitHitTestResult* h) {
        return onContextMenu(v, m, h, a);
      });
}

}  // namespace velmora::gtk
