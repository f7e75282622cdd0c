#include <map>

#include "app/Menus.hpp"
#include "bridge/Server.hpp"
#include "platform/gtk/Gtk.hpp"

namespace velmora::gtk {
namespace {

void showAbout(Application& a) {
  gtk_show_about_dialog(a.window ? a.window->widget() : nullptr, "program-name", "Velmora", "logo-icon-name",
                        "app.velmora.Velmora", "version", "1.0", "comments", "Your Velmora notes in their own window",
                        "website", Server::origin().text().c_str(), nullptr);
}

// What each of the menu's actions does.
void perform(Application& a, std::string_view action) {
  using Command = void (*)(Application&);
  static const std::map<std::string_view, Command> commands{
      {"about", [](Application& a) { showAbout(a); }},
      {"lock", [](Application& a) { a.delegate->lock(); }},
      {"hide", [](Application& a) { a.window->minimize(); }},
      {"minimize", [](Application& a) { a.window->minimize(); }},
      {"quit", [](Application& a) { a.delegate->terminate(); }},
      {"open-folder", [](Application& a) { a.delegate->openFolder(); }},
      {"close-window", [](Application& a) { gtk_window_close(a.window->widget()); }},
      {"reload", [](Application& a) { a.delegate->reload(); }},
      {"zoom-reset", [](Application& a) { a.delegate->zoomReset(); }},
      {"zoom-in", [](Application& a) { a.delegate->zoomIn(); }},
      {"zoom-out", [](Application& a) { a.delegate->zoomOut(); }},
      {"fullscreen", [](Application& a) { a.window->toggleFullScreen(); }},
      {"zoom", [](Application& a) { a.window->toggleMaximize(); }},
      {"show-window", [](Application& a) { a.delegate->showWindow(); }},
      {"open-website", [](Application& a) { a.delegate->openWebsite(); }},
      {"menu", [](Application& a) { if (a.menu) a.window->popUpMenu(a.menu); }},
  };
  if (auto editing = Menus::editingCommand(action)) {
    webkit_web_view_execute_editing_command(a.view->widget(), editing->c_str());
  } else if (auto it = commands.find(action); it != commands.end()) {
    it->second(a);
  }
}

void onAction(GSimpleAction* action, GVariant*, gpointer data) {
  perform(*static_cast<Application*>(data), g_action_get_name(G_ACTION(action)));
}

void addAction(GtkApplication* app, Application& a, const std::string& name) {
  GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
  g_signal_connect(action, "activate", G_CALLBACK(onAction), &a);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
  g_object_unref(action);
}

}  // namespace

void installMenus(GtkApplication* app, Application& a) {
  GMenu* bar = g_menu_new();
  for (const Menus::LinuxMenu& menu : Menus::linuxTable(Menus::table(platform::linuxValues))) {
    GMenu* submenu = g_menu_new();
    GMenu* section = g_menu_new();
    for (const Menus::LinuxItem& item : menu.items) {
      if (item.separator) {
        g_menu_append_section(submenu, nullptr, G_MENU_MODEL(section));
        g_object_unref(section);
        section = g_menu_new();
        continue;
      }
      const std::string detailed = "app." + item.action;
      GMenuItem* entry = g_menu_item_new(item.title.c_str(), detailed.c_str());
      if (item.pageFirst && !item.accelerators.empty())
        // Shown, not bound: the page gets these keys first.
        g_menu_item_set_attribute(entry, "accel", "s", item.accelerators.front().c_str());
      g_menu_append_item(section, entry);
      g_object_unref(entry);
      if (!g_action_map_lookup_action(G_ACTION_MAP(app), item.action.c_str())) addAction(app, a, item.action);
      if (!item.pageFirst && !item.accelerators.empty()) {
        std::vector<const char*> accels;
        for (const std::string& s : item.accelerators) accels.push_back(s.c_str());
        accels.push_back(nullptr);
        gtk_application_set_accels_for_action(app, detailed.c_str(), accels.data());
      }
    }
    g_menu_append_section(submenu, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
    g_menu_append_submenu(bar, menu.title.c_str(), G_MENU_MODEL(submenu));
    g_object_unref(submenu);
  }
  // Desktops with a global menu show the model; everywhere F10 opens it.
  gtk_application_set_menubar(app, G_MENU_MODEL(bar));
  a.menu = G_MENU_MODEL(bar);
  addAction(app, a, "menu");
  const char* f10[] = {"F10", nullptr};
  gtk_application_set_accels_for_action(app, "app.menu", f10);
}

}  // namespace velmora::gtk
