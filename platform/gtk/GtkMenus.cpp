// The command table as application actions, accelerators and a menu model.
#include "app/Menus.hpp"
#include "platform/gtk/Application.hpp"

namespace velmora::gtk {
namespace {

struct Bound {
  Application* app;
  std::function<void(AppDelegate&)> perform;
};

void addAction(GtkApplication* app, Application& a, const Menus::Command& command) {
  GSimpleAction* action = g_simple_action_new(command.action.c_str(), nullptr);
  g_signal_connect_data(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                          auto* b = static_cast<Bound*>(data);
                          if (b->app->delegate) b->perform(*b->app->delegate);
                        }),
                        new Bound{&a, command.perform},
                        [](gpointer data, GClosure*) { delete static_cast<Bound*>(data); }, GConnectFlags(0));
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
  g_object_unref(action);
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
  GMenu* bar = g_menu_new();
  for (const Menus::Menu& menu : Menus::table(platform::linuxValues)) {
    GMenu* submenu = g_menu_new();
    for (const auto& items : menu.sections) {
      GMenu* section = g_menu_new();
      for (const Menus::Command& command : items) {
        const std::string detailed = "app." + command.action;
        GMenuItem* entry = g_menu_item_new(command.title.c_str(), detailed.c_str());
        if (!command.accelerators.empty())
          g_menu_item_set_attribute(entry, "accel", "s", command.accelerators.front().c_str());
        g_menu_append_item(section, entry);
        g_object_unref(entry);
      }
      g_menu_append_section(submenu, nullptr, G_MENU_MODEL(section));
      g_object_unref(section);
    }
    g_menu_append_submenu(bar, menu.title.c_str(), G_MENU_MODEL(submenu));
    g_object_unref(submenu);
  }
  // Desktops with a global menu show the model; everywhere F10 opens it.
  gtk_application_set_menubar(app, G_MENU_MODEL(bar));
  a.window->setMenu(G_MENU_MODEL(bar));
  g_object_unref(bar);
}

}  // namespace velmora::gtk
