// The command table as application actions, accelerators and a menu model.
#include "app/Menus.hpp"
#include "platform/gtk/Application.hpp"
#include "platform/gtk/Signals.hpp"

namespace velmora::gtk {
namespace {

void addAction(GtkApplication* app, Application& a, const Menus::Command& command) {
  // A state is the window's to set: activating only asks for the change.
  g_autoptr(GSimpleAction) action =
      command.onTitle.empty()
          ? g_simple_action_new(command.action.c_str(), nullptr)
          : g_simple_action_new_stateful(command.action.c_str(), nullptr, g_variant_new_boolean(FALSE));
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

GMenuItem* itemOf(const Menus::Command& command, bool on) {
  const std::string detailed = "app." + command.action;
  GMenuItem* entry = g_menu_item_new(command.titleFor(on).c_str(), detailed.c_str());
  if (!command.accelerators.empty())
    g_menu_item_set_attribute(entry, "accel", "s", command.accelerators.front().c_str());
  return entry;
}

// The full-screen item follows the window: its state, and a title saying
// what choosing it does now.
void followFullScreen(GtkApplication* app, GtkWindow* window, GMenu* section, int position,
                      const Menus::Command& command) {
  Connections::attach<void(GObject*, GParamSpec*)>(
      window, "notify::fullscreened",
      [app, section = G_MENU(g_object_ref(section)), position, command](GObject* w, GParamSpec*) {
        const bool on = gtk_window_is_fullscreen(GTK_WINDOW(w));
        GAction* action = g_action_map_lookup_action(G_ACTION_MAP(app), command.action.c_str());
        g_simple_action_set_state(G_SIMPLE_ACTION(action), g_variant_new_boolean(on));
        g_autoptr(GMenuItem) entry = itemOf(command, on);
        g_menu_remove(section, position);
        g_menu_insert_item(section, position, entry);
      });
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
        if (command.action == "fullscreen")
          followFullScreen(app, a.window->widget(), section, g_menu_model_get_n_items(G_MENU_MODEL(section)),
                           command);
        g_autoptr(GMenuItem) entry = itemOf(command, false);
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
