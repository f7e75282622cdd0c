#pragma once
// The main window.
#include <gtk/gtk.h>

#include <memory>

#include "app/AppDelegate.hpp"
#include "platform/Window.hpp"
#include "platform/gtk/GtkWebView.hpp"
#include "platform/gtk/OpenPanels.hpp"
#include "shell/WebShell.hpp"

namespace velmora::gtk {

// The main window: a hidden title bar (client-side decorations with shadows
// and resize edges, nothing drawn), the web view filling it, the page's
// title bar band moving it, and the window buttons over the page.
class MainWindow final : public platform::Window {
 public:
  MainWindow(GtkApplication* app, GtkWebView& view, WebShell& shell);
  ~MainWindow() override;

  GtkWindow* widget() const;
  AppDelegate* delegate = nullptr;
  OpenPanels* panels = nullptr;  // answered by answerPanels()

  bool isVisible() const override;
  void present() override;
  void placeLights() override;
  void minimize() override;
  void close() override;
  void hide() override;
  void answerPanels() override;
  void toggleMaximize() override;
  void toggleFullScreen() override;
  void showAbout() override;
  // The application menu as a popover at the top-left corner.
  void popUpMenu() override;
  void showShortcuts() override;
  void print() override;
  void find(platform::FindCommand command) override;
  // Shows the download's progress should it run longer than a second.
  void trackDownload(WebKitDownload* download);

  void saveFrame() override;
  // The menu model popUpMenu() shows; the window holds a reference.
  void setMenu(GMenuModel* menu);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::gtk
