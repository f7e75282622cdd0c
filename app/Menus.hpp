#pragma once
// The main menu: one table of every menu and item, and how it maps onto a
// Linux desktop (application actions, accelerators, a menu model).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.hpp"

namespace velmora::Menus {

// Modifier masks as the desktop of the table names them.
enum Modifier : unsigned {
  Shift = 0x20000,
  Control = 0x40000,
  Option = 0x80000,
  Command = 0x100000,
};

enum class Target { None, Delegate };

struct Item {
  std::string title;   // empty for a separator
  std::string action;  // e.g. "lock:"; empty for a separator
  std::string key;     // one character, case significant; empty for none
  unsigned modifiers = 0;
  Target target = Target::None;
  bool separator() const { return action.empty(); }
};

struct Menu {
  std::string title;
  std::vector<Item> items;
};

// The whole menu bar, in order; `values` names the copies folder item.
std::vector<Menu> table(const platform::Values& values);

// The Help item's title: the built-in origin's host.
std::string helpTitle();

// One item of the Linux menu.
struct LinuxItem {
  std::string title;
  std::string action;                    // application action name, without "app."
  std::vector<std::string> accelerators;  // GTK accelerator strings
  // Keys the page gets first: shown in the menu, handled by the shell only
  // when the page leaves them unhandled. Web editors use Ctrl with letters
  // all the time; only keys without Ctrl or Alt (F11) are the shell's alone.
  bool pageFirst = false;
  bool separator = false;
};

struct LinuxMenu {
  std::string title;
  std::vector<LinuxItem> items;
};

// The table as a Linux desktop shows it: Command is Ctrl, Option is Alt,
// Control with Command is Ctrl, full screen is F11, Zoom In also answers
// Ctrl+=; the items without a Linux counterpart are left out.
std::vector<LinuxMenu> linuxTable(const std::vector<Menu>& menus);

// The GTK accelerators for a key and modifier mask of the table.
std::vector<std::string> accelerators(std::string_view action, std::string_view key, unsigned modifiers);

// The application action for a selector of the table ("zoomIn:" is
// "zoom-in"); empty for one without a Linux counterpart.
std::string linuxAction(std::string_view selector);

// Whether a page may want these keys itself: every one is held with Ctrl or
// Alt. False for none.
bool pageGetsFirst(const std::vector<std::string>& accelerators);

// The engine's editing command for an editing action ("undo" is "Undo").
std::optional<std::string> editingCommand(std::string_view action);

}  // namespace velmora::Menus
