/*
 * Builds the table of menus and derives the other views from it: a command added to table()
 * reaches commands() and, if it has keys, the shortcuts window. Each command carries a function
 * that takes the AppDelegate to act on, so the table itself holds no window or shell. The table is
 * built anew on each call, with its titles translated at that time. Accelerators are plain GTK
 * strings, which pageGetsFirst() sorts into keys the page sees first and keys of the shell alone.
 */
#include "app/Menus.hpp"

#include <glib.h>
#include <glib/gi18n.h>

#include "app/AppDelegate.hpp"
#include "bridge/Server.hpp"

namespace velmora::Menus {
namespace {

using Perform = std::function<void(AppDelegate&)>;

Command command(std::string action, std::string title, std::vector<std::string> keys, Perform perform) {
  return {std::move(action), std::move(title), std::move(keys), std::move(perform)};
}

// Wraps a finished command: the second title alone marks it as having a state, so it must not be
// empty.
Command stateful(Command c, std::string onTitle) {
  c.onTitle = std::move(onTitle);
  return c;
}

// The engine's own editing commands.
Command editing(std::string action, std::string title, std::vector<std::string> keys, const char* name) {
  // The lambda keeps the pointer, not a copy of the text, so name has to outlive the command; the
  // callers pass string literals.
  Command c = command(std::move(action), std::move(title), std::move(keys),
                      [name](AppDelegate& d) { d.editing(name); });
  c.edits = true;
  return c;
}

}  // namespace

// Together with shellKeys() this splits the accelerators without overlap, in their order: for
// reload, Ctrl+Shift+R goes here and F5 there.
std::vector<std::string> Command::pageKeys() const {
  std::vector<std::string> keys;
  for (const std::string& a : accelerators)
    if (pageGetsFirst(a)) keys.push_back(a);
  return keys;
}

std::vector<std::string> Command::shellKeys() const {
  std::vector<std::string> keys;
  for (const std::string& a : accelerators)
    if (!pageGetsFirst(a)) keys.push_back(a);
  return keys;
}

// A plain text search, so just these two spellings count: a modifier written as Control would
// leave the key to the shell alone. Shift by itself does not count either.
bool pageGetsFirst(std::string_view accelerator) {
  return accelerator.find("<Primary>") != std::string_view::npos ||
         accelerator.find("<Alt>") != std::string_view::npos;
}

// The parsed URL and its host are used directly, so the built-in origin must be a valid URL with a
// host.
std::string helpTitle() { return *Url::parse(Server::builtInOrigin)->host(); }

std::vector<Menu> table(const platform::Values& values) {
  using D = AppDelegate;
  auto call = [](void (D::*member)()) { return [member](D& d) { (d.*member)(); }; };
  // The braces nest as menus, then sections, then commands. The first title stays untranslated,
  // since shortcutsWindow() finds that menu by comparing with it. The copies folder title goes
  // through a std::string, which gives gettext the null-terminated text it needs.
  return {
      {"Velmora",
       {{command("about", _("About Velmora"), {}, call(&D::about))},
        {command("lock", _("Lock"), {"<Primary>l"}, call(&D::lock))},
        {command("hide", _("Hide Velmora"), {"<Primary>h"}, call(&D::hide))},
        {command("forget-notifications", _("Reset Notification Permission"), {},
                 call(&D::forgetNotifications))},
        {command("quit", _("Quit Velmora"), {"<Primary>q"}, call(&D::terminate))}}},
      {_("File"),
       {{command("open-folder", _(std::string(values.copiesFolderItem).c_str()), {}, call(&D::openFolder))},
        {command("print", _("Print…"), {"<Primary>p"}, call(&D::print))},
        {command("close-window", _("Close Window"), {"<Primary><Shift>w"}, call(&D::closeWindow))}}},
      {_("Edit"),
       {{editing("undo", _("Undo"), {"<Primary>z"}, "Undo"),
         editing("redo", _("Redo"), {"<Primary><Shift>z"}, "Redo")},
        {editing("cut", _("Cut"), {"<Primary>x"}, "Cut"), editing("copy", _("Copy"), {"<Primary>c"}, "Copy"),
         editing("paste", _("Paste"), {"<Primary>v"}, "Paste"),
         editing("paste-as-plain-text", _("Paste and Match Style"), {"<Primary><Alt><Shift>v"},
                 "PasteAsPlainText"),
         editing("select-all", _("Select All"), {"<Primary>a"}, "SelectAll")},
        {command("find", _("Find…"), {"<Primary>f"}, call(&D::find)),
         command("find-next", _("Find Next"), {"<Primary>g"}, call(&D::findNext)),
         command("find-previous", _("Find Previous"), {"<Primary><Shift>g"}, call(&D::findPrevious))}}},
      {_("View"),
       {{command("reload", _("Reload"), {"<Primary><Shift>r", "F5"}, call(&D::reload))},
        {command("zoom-reset", _("Actual Size"), {"<Primary>0", "<Primary>KP_0"}, call(&D::zoomReset)),
         command("zoom-in", _("Zoom In"), {"<Primary>plus", "<Primary>equal", "<Primary>KP_Add"},
                 call(&D::zoomIn)),
         command("zoom-out", _("Zoom Out"), {"<Primary>minus", "<Primary>KP_Subtract"}, call(&D::zoomOut))},
        {stateful(command("fullscreen", _("Enter Full Screen"), {"F11"}, call(&D::toggleFullScreen)),
                  _("Exit Full Screen"))}}},
      {_("Window"),
       {{command("minimize", _("Minimize"), {"<Primary>m"}, call(&D::minimize)),
         command("zoom", _("Zoom"), {}, call(&D::zoom))},
        {command("show-window", "Velmora", {"<Primary><Alt>0"}, call(&D::showWindow))}}},
      {_("Help"),
       {{command("shortcuts", _("Keyboard Shortcuts"), {"<Primary>question"}, call(&D::showShortcuts))},
        {command("open-website", helpTitle(), {}, call(&D::openWebsite))}}},
  };
}

std::vector<Command> commands(const platform::Values& values) {
  std::vector<Command> all;
  // The table is a temporary of this call, so its commands can be moved out instead of copied.
  for (Menu& menu : table(values))
    for (auto& section : menu.sections)
      for (Command& c : section) all.push_back(std::move(c));
  all.push_back(command("menu", _("Menu"), {"F10"}, [](AppDelegate& d) { d.showMenu(); }));
  return all;
}

std::vector<std::string> shownKeys(const std::vector<std::string>& accelerators) {
  // GTK labels a keypad key as the key it stands for: Ctrl+KP_0 reads "Ctrl+0".
  std::vector<std::string> shown;
  // For zoom-in, plus and equal are kept and KP_Add is dropped.
  for (const std::string& a : accelerators)
    if (a.find("KP_") == std::string::npos) shown.push_back(a);
  return shown;
}

std::string shortcutsWindow(const platform::Values& values) {
  auto text = [](const std::string& s) {
    // Accelerators contain angle brackets, which would break the XML unless escaped.
    g_autofree char* escaped = g_markup_escape_text(s.c_str(), -1);
    return std::string(escaped);
  };
  auto shortcut = [&](const Command& c) {
    std::string keys;
    // GTK reads accelerators separated by spaces as alternatives for one shortcut.
    for (const std::string& a : shownKeys(c.accelerators)) keys += (keys.empty() ? "" : " ") + a;
    return "<child><object class=\"GtkShortcutsShortcut\"><property name=\"title\">" + text(c.title) +
           "</property><property name=\"accelerator\">" + text(keys) + "</property></object></child>";
  };
  std::string groups;
  for (const Menu& menu : table(values)) {
    std::string shortcuts;
    for (const auto& section : menu.sections)
      for (const Command& c : section)
        if (!c.accelerators.empty()) shortcuts += shortcut(c);
    // The F10 command is in no menu, so it is added to the application's own group.
    if (menu.title == "Velmora")
      for (const Command& c : commands(values))
        if (c.action == "menu") shortcuts += shortcut(c);
    if (shortcuts.empty()) continue;
    groups += "<child><object class=\"GtkShortcutsGroup\"><property name=\"title\">" + text(menu.title) +
              "</property>" + shortcuts + "</object></child>";
  }
  return "<interface><object class=\"GtkShortcutsWindow\" id=\"shortcuts\"><property "
         "name=\"modal\">1</property>"
         "<property name=\"title\">" +
         text(_("Keyboard Shortcuts")) +
         "</property>"
         "<child><object class=\"GtkShortcutsSection\"><property name=\"section-name\">shortcuts</property>" +
         groups + "</object></child></object></interface>";
}

}  // namespace velmora::Menus
