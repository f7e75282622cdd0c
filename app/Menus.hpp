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
  // One of the engine's editing commands, which a text entry of the shell's
  // own answers for itself while it has the keyboard.
  bool edits = false;
  // A command with a title for its "on" state has a state (a Boolean) that
  // the window sets, and its item says what choosing it does now.
  std::string onTitle;
  const std::string& titleFor(bool on) const { return on && !onTitle.empty() ? onTitle : title; }
  // The keys the page gets first (the shell acts only when the page leaves
  // them), and those that are the shell's alone.
  std::vector<std::string> pageKeys() const;
  std::vector<std::string> shellKeys() const;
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

// Whether a page may want a key itself: web editors use Ctrl and Alt with
// letters all the time, so those reach the page first. Keys without them
// (F5, F10, F11) are the shell's.
bool pageGetsFirst(std::string_view accelerator);

// The keys the shortcuts window shows of a command: its accelerators but the
// keypad forms of keys already listed, which would read the same.
std::vector<std::string> shownKeys(const std::vector<std::string>& accelerators);

// The keyboard shortcuts window (GtkShortcutsWindow as GtkBuilder text),
// listing every command with keys, menu by menu.
std::string shortcutsWindow(const platform::Values& values);

}  // namespace velmora::Menus
