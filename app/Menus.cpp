#include "app/Menus.hpp"

#include <cctype>
#include <map>

#include "bridge/Server.hpp"

namespace velmora::Menus {
namespace {

constexpr unsigned Cmd = Command, ShiftCmd = Shift | Command, CtrlCmd = Control | Command, OptCmd = Option | Command,
                   OptShiftCmd = Option | Shift | Command;

Item item(std::string title, std::string action, std::string key, unsigned modifiers, Target target) {
  return {std::move(title), std::move(action), std::move(key), modifiers, target};
}
Item separator() { return {}; }

struct LinuxForm {
  const char* action;
  const char* editing;  // the engine's command, for keys the page gets first
};

const std::map<std::string_view, LinuxForm>& linuxForms() {
  static const std::map<std::string_view, LinuxForm> forms{
      {"orderFrontStandardAboutPanel:", {"about", nullptr}},
      {"lock:", {"lock", nullptr}},
      {"hide:", {"hide", nullptr}},
      {"terminate:", {"quit", nullptr}},
      {"openFolder:", {"open-folder", nullptr}},
      {"performClose:", {"close-window", nullptr}},
      {"undo:", {"undo", "Undo"}},
      {"redo:", {"redo", "Redo"}},
      {"cut:", {"cut", "Cut"}},
      {"copy:", {"copy", "Copy"}},
      {"paste:", {"paste", "Paste"}},
      {"pasteAsPlainText:", {"paste-as-plain-text", "PasteAsPlainText"}},
      {"selectAll:", {"select-all", "SelectAll"}},
      {"reload:", {"reload", nullptr}},
      {"zoomReset:", {"zoom-reset", nullptr}},
      {"zoomIn:", {"zoom-in", nullptr}},
      {"zoomOut:", {"zoom-out", nullptr}},
      {"toggleFullScreen:", {"fullscreen", nullptr}},
      {"performMiniaturize:", {"minimize", nullptr}},
      {"performZoom:", {"zoom", nullptr}},
      {"showWindow:", {"show-window", nullptr}},
      {"openWebsite:", {"open-website", nullptr}},
  };
  return forms;
}

}  // namespace

std::string helpTitle() { return *Url::parse(Server::builtInOrigin)->host(); }

std::vector<Menu> table(const platform::Values& values) {
  const Target D = Target::Delegate, N = Target::None;
  return {
      {"Velmora",
       {item("About Velmora", "orderFrontStandardAboutPanel:", "", Cmd, N), separator(),
        item("Lock", "lock:", "l", CtrlCmd, D), separator(), item("Hide Velmora", "hide:", "h", Cmd, N),
        item("Hide Others", "hideOtherApplications:", "h", OptCmd, N),
        item("Show All", "unhideAllApplications:", "", Cmd, N), separator(),
        item("Quit Velmora", "terminate:", "q", Cmd, N)}},
      {"File",
       {item(std::string(values.copiesFolderItem), "openFolder:", "", Cmd, D), separator(),
        item("Close Window", "performClose:", "W", ShiftCmd, N)}},
      {"Edit",
       {item("Undo", "undo:", "z", Cmd, N), item("Redo", "redo:", "Z", ShiftCmd, N), separator(),
        item("Cut", "cut:", "x", Cmd, N), item("Copy", "copy:", "c", Cmd, N), item("Paste", "paste:", "v", Cmd, N),
        item("Paste and Match Style", "pasteAsPlainText:", "V", OptShiftCmd, N),
        item("Select All", "selectAll:", "a", Cmd, N)}},
      {"View",
       {item("Reload", "reload:", "r", ShiftCmd, D), separator(), item("Actual Size", "zoomReset:", "0", Cmd, D),
        item("Zoom In", "zoomIn:", "+", Cmd, D), item("Zoom Out", "zoomOut:", "-", Cmd, D), separator(),
        item("Enter Full Screen", "toggleFullScreen:", "f", CtrlCmd, N)}},
      {"Window",
       {item("Minimize", "performMiniaturize:", "m", Cmd, N), item("Zoom", "performZoom:", "", Cmd, N), separator(),
        item("Velmora", "showWindow:", "0", OptCmd, D)}},
      {"Help", {item(helpTitle(), "openWebsite:", "", Cmd, D)}},
  };
}

std::string linuxAction(std::string_view selector) {
  auto it = linuxForms().find(selector);
  return it == linuxForms().end() ? std::string() : it->second.action;
}

std::optional<std::string> editingCommand(std::string_view action) {
  for (const auto& [selector, form] : linuxForms())
    if (form.editing && action == form.action) return std::string(form.editing);
  return std::nullopt;
}

std::vector<std::string> accelerators(std::string_view action, std::string_view key, unsigned modifiers) {
  if (action == "toggleFullScreen:") return {"F11"};
  if (key.empty()) return {};
  std::string mods;
  if (modifiers & (Command | Control)) mods += "<Primary>";
  if (modifiers & Option) mods += "<Alt>";
  if (modifiers & Shift) mods += "<Shift>";
  const char c = key.front();
  if (c == '+') return {mods + "plus", mods + "equal"};
  if (c == '-') return {mods + "minus"};
  // An upper-case key is the shifted letter; GTK names the key in lower case.
  return {mods + std::string(1, char(std::tolower(static_cast<unsigned char>(c))))};
}

bool pageGetsFirst(const std::vector<std::string>& accelerators) {
  if (accelerators.empty()) return false;
  for (const std::string& a : accelerators)
    if (a.find("<Primary>") == std::string::npos && a.find("<Alt>") == std::string::npos) return false;
  return true;
}

std::vector<LinuxMenu> linuxTable(const std::vector<Menu>& menus) {
  std::vector<LinuxMenu> out;
  for (const Menu& m : menus) {
    LinuxMenu lm{m.title, {}};
    for (const Item& i : m.items) {
      if (i.separator()) {
        // Never two separators in a row, nor one at the end, once items are left out.
        if (!lm.items.empty() && !lm.items.back().separator) lm.items.push_back({"", "", {}, false, true});
        continue;
      }
      const std::string action = linuxAction(i.action);
      if (action.empty()) continue;
      auto keys = accelerators(i.action, i.key, i.modifiers);
      const bool pageFirst = pageGetsFirst(keys);
      lm.items.push_back({i.title, action, std::move(keys), pageFirst, false});
    }
    while (!lm.items.empty() && lm.items.back().separator) lm.items.pop_back();
    out.push_back(std::move(lm));
  }
  return out;
}

}  // namespace velmora::Menus
