#pragma once
// The application's commands: one table that the menu, the keys and the
// application actions all read.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.hpp"

namespace velmora {
class AppDelegate;
}

namespace velmora::Menus {

struct Command {
  std::string action;                     // the application action, "zoom-in"
  std::string title;                      // as the menu shows it
  std::vector<std::string> accelerators;  // GTK accelerator strings; the menu shows the first
  std::function<void(AppDelegate&)> perform;
  // The page gets these keys first, and the shell acts only when the page
  // leaves them: web editors use Ctrl with letters all the time. Keys
  // without Ctrl or Alt (F10, F11) are the shell's alone.
  bool pageFirst() const;
};

struct Menu {
  std::string title;
  std::vector<std::vector<Command>> sections;  // shown with separators between them
};

// The menu bar, in order; `values` names the copies folder item.
std::vector<Menu> table(const platform::Values& values);

// Every command: the menu's, then those no menu shows (F10 opens the menu).
std::vector<Command> commands(const platform::Values& values);

// The Help item's title: the built-in origin's host.
std::string helpTitle();

// Whether a page may want these keys itself: every one is held with Ctrl or
// Alt. False for none.
bool pageGetsFirst(const std::vector<std::string>& accelerators);

}  // namespace velmora::Menus
