// The command table as application actions, accelerators and a menu model.
#include "app/Menus.hpp"
#include "platform/gtk/Application.hpp"
#include "platform/gtk/Signals.hpp"

namespace velmora::gtk {
namespace {

void addAction(GtkApplication* app, Application& a, const Menus::Command& command) {
  g_autoptr(GSimpleAction) action = g_simple_action_new(command.action.c_str(), nullptr);
  Connections::attach<void(GSimpleAction*, GVariant*)>(
      action, "activate", [&a, perform = command.perform](GSimpleAction*, GVariant*) {
        if (a.delegate) perform(*a.delegate);
      });
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
  // The page's keys are left to the window's key handler, which runs them
  // once the page has left them; the others are the application's.
  const auto keys = command.shellKeys();
  if (keys.empty()) return;
  const std::string detailed = "app." + command.action;
  std::vector<const char*> accels;
  for (const std::string& s : keys) accels.push_back(s.c_str());
  accels.push_back(nullptr);
  gtk_application_set_accels_for_action(app, detailed.c_str(), accels.data());
}

}  // namespace

void installMenus(GtkApplication* app, Application& a) {
  for (const Menus::Command& command : Menus::commands(platform::linuxValues)) addAction(app, a, command);
  g_autoptr(GMenu) bar = g_menu_new();
  for (const Menus::Menu& menu : Menus::table(platform::linuxValues)) {
    g_autoptr(GMenu) submenu = g_menu_new();
    for (const auto& items : menu.sections) {
      g_autoptr(GMenu) section = g_menu_new();
      for (const Menus::Command& command : items) {
        const std::string detailed = "app." + command.action;
        g_autoptr(GMenuItem) entry = g_menu_item_new(command.title.c_str(), detailed.c_str());
        if (!command.accelerators.empty())
          g_menu_item_set_attribute(entry, "accel", "s", command.accelerators.front().c_str());
        g_menu_append_item(section, entry);
      }
      g_menu_append_section(submenu, nullptr, G_MENU_MODEL(section));
    }
    g_menu_append_submenu(bar, menu.title.c_str(), G_MENU_MODEL(submenu));
  }
  // Desktops with a global menu show the model; everywhere F10 opens it.
  gtk_application_set_menubar(app, G_MENU_MODEL(bar));
  a.window->setMenu(G_MENU_MODEL(bar));
}

}  // namespace velmora::gtk
