#pragma once
// The main window's state, shared by the files that each handle one side of it: the window buttons,
// the title bar's presses, the way out of the page with Tab, the saved frame.
#include <gtk/gtk.h>

#include <array>
#include <functional>
#include <memory>

#include "app/Frame.hpp"
#include "platform/gtk/AppMenu.hpp"
#include "platform/gtk/DownloadsPanel.hpp"
#include "platform/gtk/FindBar.hpp"
#include "platform/gtk/MainWindow.hpp"
#include "platform/gtk/ShellKeys.hpp"
#include "platform/gtk/Signals.hpp"
#include "shell/FullScreenBar.hpp"

namespace velmora::gtk {

inline constexpr int buttonSize = 16;

// The window's and its buttons' style, once for the display.
void loadStyle();
// The frame the window had when it was last hidden, or the default one.
Frame savedFrame();

struct MainWindow::Impl {
  MainWindow* owner;
  GtkWindow* window = nullptr;
  GtkWidget* content = nullptr;  // the web view's parent: the press controller lives here
  GtkWidget* overlay = nullptr;
  std::array<GtkWidget*, 3> lights{};
  GtkWebView& view;
  WebShell& shell;
  gulong mapHandler = 0;
  Connections signals;              // disconnected with the window's state: no handler outlives what it uses
  std::unique_ptr<ShellKeys> keys;  // the menu's Ctrl and Alt keys
  std::unique_ptr<FindBar> findBar;
  std::unique_ptr<DownloadsPanel> downloads;
  std::unique_ptr<AppMenu> appMenu;
  FullScreenBar fullScreenBar;

  Titlebar::Gesture gesture;
  Titlebar::TabOut tabOut;
  GdkEvent* tabFromPage =
      nullptr;  // held while `tabOut` remembers it, so that no later event takes its address
  double surfaceX = 0, surfaceY = 0;  // where a taken press began, for the move

  Impl(MainWindow* o, GtkWebView& v, WebShell& s) : owner(o), view(v), shell(s) {}

  GdkToplevel* toplevel() const { return GDK_TOPLEVEL(gtk_native_get_surface(GTK_NATIVE(window))); }

  std::array<Rect, 3> lightFrames() const;

  // TitlebarPresses.cpp
  gboolean event(GtkEventController* controller, GdkEvent* ev);
  void doubleAction(GdkEvent* ev);

  // WindowButtons.cpp
  using Glyph = Titlebar::ButtonFace::Glyph;
  std::array<Glyph, 3> glyphs{};  // what each button draws now
  std::array<GtkWidget*, 3> faces{};
  static void drawGlyph(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer data);
  GtkWidget* light(size_t i, std::function<void()> clicked);
  void showFaces();
  void showLights();

  // PageTabOut.cpp
  void watchTabOut();

  // WindowFrame.cpp: GTK 4.8 wants a restored maximised window maximised only once it is mapped.
  void maximizeOnceMapped();

  static gboolean onCloseRequest(GtkWindow*, gpointer data);
  static void onFullscreened(GObject*, GParamSpec*, gpointer data);
};

}  // namespace velmora::gtk
