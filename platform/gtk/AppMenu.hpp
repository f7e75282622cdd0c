#pragma once
// The application's menu as a popover in the window (F10, or a secondary
// press on the page's empty title bar), giving the keyboard back when it
// closes.
#include <gtk/gtk.h>

#include <functional>

#include "shell/MenuFocus.hpp"
#include "shell/Titlebar.hpp"

namespace velmora::gtk {

class AppMenu {
 public:
  // `parent`: what the popover hangs from; `page`: the web view; `isButton`
  // tells the window buttons.
  AppMenu(GtkWindow* window, GtkWidget* parent, GtkWidget* page, std::function<bool(GtkWidget*)> isButton);
  ~AppMenu();
  AppMenu(const AppMenu&) = delete;
  AppMenu& operator=(const AppMenu&) = delete;

  void setModel(GMenuModel* model);
  // Opens it with its top-left corner at `at`, in the parent's coordinates.
  void popUp(const Rect& at);

 private:
  MenuFocus::Where where(GtkWidget* widget) const;
  void giveBack();

  GtkWindow* window_;
  GtkWidget* parent_;
  GtkWidget* page_;
  std::function<bool(GtkWidget*)> isButton_;
  GMenuModel* model_ = nullptr;
  GtkWidget* popover_ = nullptr;  // weak: the open one
  GtkWidget* opened_ = nullptr;   // weak: what had the keyboard when it opened
  MenuFocus::Where openedWhere_ = MenuFocus::Where::None;
};

}  // namespace velmora::gtk
