#include "app/Menus.hpp"

#include "app/AppDelegate.hpp"
#include "bridge/Server.hpp"

namespace velmora::Menus {
namespace {

using Perform = std::function<void(AppDelegate&)>;

Command command(std::string action, std::string title, std::vector<std::string> keys, Perform perform) {
  return {std::move(action), std::move(title), std::move(keys), std::move(perform)};
}

// The engine's own editing commands.
Perform editing(const char* name) {
  return [name](AppDelegate& d) { d.editing(name); };
}

}  // namespace

bool Command::pageFirst() const { return pageGetsFirst(accelerators); }

bool pageGetsFirst(const std::vector<std::string>& accelerators) {
  if (accelerators.empty()) return false;
  for (const std::string& a : accelerators)
    if (a.find("<Primary>") == std::string::npos && a.find("<Alt>") == std::string::npos) return false;
  return true;
}

std::string helpTitle() { return *Url::parse(Server::builtInOrigin)->host(); }

std::vector<Menu> table(const platform::Values& values) {
  using D = AppDelegate;
  auto call = [](void (D::*member)()) { return [member](D& d) { (d.*member)(); }; };
  return {
      {"Velmora",
       {{command("about", "About Velmora", {}, call(&D::about))},
        {command("lock", "Lock", {"<Primary>l"}, call(&D::lock))},
        {command("hide", "Hide Velmora", {"<Primary>h"}, call(&D::hide))},
        {command("quit", "Quit Velmora", {"<Primary>q"}, call(&D::terminate))}}},
      {"File",
       {{command("open-folder", std::string(values.copiesFolderItem), {}, call(&D::openFolder))},
        {command("close-window", "Close Window", {"<Primary><Shift>w"}, call(&D::closeWindow))}}},
      {"Edit",
       {{command("undo", "Undo", {"<Primary>z"}, editing("Undo")),
         command("redo", "Redo", {"<Primary><Shift>z"}, editing("Redo"))},
        {command("cut", "Cut", {"<Primary>x"}, editing("Cut")), command("copy", "Copy", {"<Primary>c"}, editing("Copy")),
         command("paste", "Paste", {"<Primary>v"}, editing("Paste")),
         command("paste-as-plain-text", "Paste and Match Style", {"<Primary><Alt><Shift>v"},
                 editing("PasteAsPlainText")),
         command("select-all", "Select All", {"<Primary>a"}, editing("SelectAll"))}}},
      {"View",
       {{command("reload", "Reload", {"<Primary><Shift>r"}, call(&D::reload))},
        {command("zoom-reset", "Actual Size", {"<Primary>0"}, call(&D::zoomReset)),
         command("zoom-in", "Zoom In", {"<Primary>plus", "<Primary>equal"}, call(&D::zoomIn)),
         command("zoom-out", "Zoom Out", {"<Primary>minus"}, call(&D::zoomOut))},
        {command("fullscreen", "Enter Full Screen", {"F11"}, call(&D::toggleFullScreen))}}},
      {"Window",
       {{command("minimize", "Minimize", {"<Primary>m"}, call(&D::minimize)),
         command("zoom", "Zoom", {}, call(&D::zoom))},
        {command("show-window", "Velmora", {"<Primary><Alt>0"}, call(&D::showWindow))}}},
      {"Help", {{command("open-website", helpTitle(), {}, call(&D::openWebsite))}}},
  };
}

std::vector<Command> commands(const platform::Values& values) {
  std::vector<Command> all;
  for (Menu& menu : table(values))
    for (auto& section : menu.sections)
      for (Command& c : section) all.push_back(std::move(c));
  all.push_back(command("menu", "Menu", {"F10"}, [](AppDelegate& d) { d.showMenu(); }));
  return all;
}

}  // namespace velmora::Menus
