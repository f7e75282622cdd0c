/*
 * Builds the main window around the web view and carries out the window commands. The constructor
 * fills Impl step by step: the window, the page's column, the overlay with its buttons, then the
 * controllers and signal handlers that use them. Commands such as minimize only ask GTK to act. A
 * close comes back through close-request, where the delegate decides, and a full-screen change
 * comes back as a property notification that updates the buttons and then tells the delegate.
 */
#include "platform/gtk/MainWindow.hpp"

#include <algorithm>

#include "platform/gtk/Application.hpp"
#include "platform/gtk/MainWindowImpl.hpp"

namespace velmora::gtk {

gboolean MainWindow::Impl::onCloseRequest(GtkWindow*, gpointer data) {
  AppDelegate* delegate = static_cast<Impl*>(data)->owner->delegate;
  // TRUE stops GTK's default handling, which would destroy the window. A delegate that answers
  // false therefore gives TRUE here, and with no delegate the window stays open.
  return delegate ? !delegate->windowShouldClose() : TRUE;
}

void MainWindow::Impl::onFullscreened(GObject*, GParamSpec*, gpointer data) {
  auto* me = static_cast<Impl*>(data);
  const bool full = gtk_window_is_fullscreen(me->window);
  // In full screen there is no title bar to put buttons in, but at the top edge.
  if (me->fullScreenBar.fullScreen(full)) me->showLights();
  me->showFaces();
  if (!me->owner->delegate) return;
  // GTK tells after the change; the page is told then.
  if (full)
    me->owner->delegate->windowWillEnterFullScreen();
  else
    me->owner->delegate->windowDidExitFullScreen();
}

MainWindow::MainWindow(GtkApplication* app, GtkWebView& view, WebShell& shell)
    : impl_(std::make_unique<Impl>(this, view, shell)) {
  // The handlers below capture this reference. It outlives the constructor because Impl is on the
  // heap.
  Impl& d = *impl_;
  loadStyle();
  const Frame saved = savedFrame();
  d.window = GTK_WINDOW(gtk_application_window_new(app));
  gtk_window_set_title(d.window, "Velmora");
  GtkWidget* titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  // Setting a custom title bar is what makes GTK draw client-side decorations, so it is set first
  // and only then hidden.
  gtk_window_set_titlebar(d.window, titlebar);
  gtk_widget_set_visible(titlebar, FALSE);
  gtk_widget_set_size_request(GTK_WIDGET(d.window), Frame::minWidth, Frame::minHeight);
  // Set even when the saved frame is maximized, so that unmaximizing has a size to return to.
  gtk_window_set_default_size(d.window, saved.width, saved.height);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(d.window), FALSE);
  gtk_widget_add_css_class(GTK_WIDGET(d.window), "velmora-main");

  d.content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* web = GTK_WIDGET(view.widget());
  gtk_widget_set_hexpand(web, TRUE);
  gtk_widget_set_vexpand(web, TRUE);
  gtk_box_append(GTK_BOX(d.content), web);
  d.overlay = gtk_overlay_new();
  // The search bar and the download rows go below the web view's parent, not in it:
  // its keys and presses are the page's.
  d.findBar = std::make_unique<FindBar>(view.widget());
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(column), d.content);
  gtk_box_append(GTK_BOX(column), d.findBar->widget());
  d.downloads = std::make_unique<DownloadsPanel>(shell.services().timers);
  gtk_box_append(GTK_BOX(column), d.downloads->widget());
  gtk_overlay_set_child(GTK_OVERLAY(d.overlay), column);
  gtk_window_set_child(d.window, d.overlay);

  // The buttons are the overlay's, beside the web view's parent: their
  // presses never reach the press controller below.
  d.lights = {d.light(0, [this] { close(); }), d.light(1, [this] { minimize(); }), d.light(2, [this] {
                // In full screen the third button leaves it; otherwise it switches between
                // maximized and normal.
                gtk_window_is_fullscreen(impl_->window) ? toggleFullScreen() : toggleMaximize();
              })};
  d.showFaces();
  placeLights();

  GtkEventController* presses = gtk_event_controller_legacy_new();
  // Capture runs from the window down, so this controller sees a press before the web view does.
  // It sits on the content box, so events for the search bar and download rows, which are siblings
  // of that box, do not pass through it.
  gtk_event_controller_set_propagation_phase(presses, GTK_PHASE_CAPTURE);
  d.signals.connect<gboolean(GtkEventController*, GdkEvent*)>(
      presses, "event", [&d](GtkEventController* c, GdkEvent* e) { return d.event(c, e); });
  gtk_widget_add_controller(d.content, presses);
  d.keys = std::make_unique<ShellKeys>(d.window, view, shell.services());
  d.appMenu = std::make_unique<AppMenu>(d.window, d.overlay, web, [&d](GtkWidget* w) {
    return std::find(d.lights.begin(), d.lights.end(), w) != d.lights.end();
  });

  d.signals.connect<gboolean(GtkWindow*)>(d.window, "close-request",
                                          [&d](GtkWindow* w) { return Impl::onCloseRequest(w, &d); });
  using Notify = void(GObject*, GParamSpec*);
  d.signals.connect<Notify>(d.window, "notify::fullscreened",
                            [&d](GObject* o, GParamSpec* p) { Impl::onFullscreened(o, p, &d); });
  d.signals.connect<Notify>(d.window, "notify::maximized", [&d](GObject*, GParamSpec*) { d.showFaces(); });
  d.watchTabOut();
  // GTK 4 updates the default size while the window is being resized, so these notifications serve
  // as resize events that put the buttons back in place.
  for (const char* size : {"notify::default-width", "notify::default-height"})
    d.signals.connect<Notify>(d.window, size, [this](GObject*, GParamSpec*) { placeLights(); });
  if (saved.maximized) d.maximizeOnceMapped();
  // Keys go to the page from the start, not to the first focusable widget GTK would find.
  gtk_widget_grab_focus(web);
}

// An event may still be held when the window goes. The call skips null, and it must run here,
// while impl_ still exists.
MainWindow::~MainWindow() { g_clear_pointer(&impl_->tabFromPage, gdk_event_unref); }

GtkWindow* MainWindow::widget() const { return impl_->window; }

bool MainWindow::isVisible() const { return gtk_widget_get_visible(GTK_WIDGET(impl_->window)); }

void MainWindow::present() { gtk_window_present(impl_->window); }

void MainWindow::minimize() { gtk_window_minimize(impl_->window); }

// Goes through close-request, so the delegate can refuse; hide() below asks nobody.
void MainWindow::close() { gtk_window_close(impl_->window); }
void MainWindow::hide() { gtk_widget_set_visible(GTK_WIDGET(impl_->window), FALSE); }
void MainWindow::answerPanels() {
  if (panels) panels->answerAll();
}

void MainWindow::toggleMaximize() {
  if (gtk_window_is_maximized(impl_->window))
    gtk_window_unmaximize(impl_->window);
  else
    gtk_window_maximize(impl_->window);
}

void MainWindow::toggleFullScreen() {
  // The state is read from GTK and not from a flag here, so changes made by the window manager
  // count too.
  if (gtk_window_is_fullscreen(impl_->window))
    gtk_window_unfullscreen(impl_->window);
  else
    gtk_window_fullscreen(impl_->window);
}

void MainWindow::print() { printPage(impl_->view.widget(), impl_->window); }

void MainWindow::find(platform::FindCommand command) { impl_->findBar->command(command); }

void MainWindow::trackDownload(WebKitDownload* download) { impl_->downloads->track(download); }

void MainWindow::setMenu(GMenuModel* menu) { impl_->appMenu->setModel(menu); }

// The anchor is worked out at each call because it depends on the page's current zoom.
void MainWindow::popUpMenu() { impl_->appMenu->popUp(Titlebar::menuAnchor(impl_->view.zoom())); }

}  // namespace velmora::gtk
