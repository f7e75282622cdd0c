// The window's size and whether it is maximised, kept from one run to the next.
#include <gtk/gtk.h>

#include "app/Frame.hpp"
#include "platform/gtk/Locations.hpp"
#include "platform/gtk/MainWindowImpl.hpp"
#include "shell/ReplaceFile.hpp"

namespace velmora::gtk {
namespace {

std::string frameFile() { return stateDir() + "/window.ini"; }

std::string readFile(const std::string& path) {
  g_autofree char* data = nullptr;
  gsize n = 0;
  if (!g_file_get_contents(path.c_str(), &data, &n, nullptr)) return {};
  return std::string(data, n);
}

}  // namespace

Frame savedFrame() { return Frame::read(readFile(frameFile())); }

void MainWindow::saveFrame() {
  GtkWindow* w = impl_->window;
  Frame f;
  gtk_window_get_default_size(w, &f.width, &f.height);
  f.maximized = gtk_window_is_maximized(w);
  const std::string path = frameFile();
  const auto text = Frame::toSave(gtk_widget_get_visible(GTK_WIDGET(w)), f, readFile(path));
  if (!text) return;
  g_mkdir_with_parents(stateDir().c_str(), 0700);
  if (!ReplaceFile::replace(path, *text, ReplaceFile::Temporary::Unnamed, 0600))
    g_warning("Could not write %s", path.c_str());
}

void MainWindow::Impl::maximizeOnceMapped() {
  Impl& d = *this;
  // GTK 4.8: a window restored maximized shrinks by its shadow at every
  // un-maximize unless it is maximized only once it is mapped.
  d.mapHandler = d.signals.connect<void(GtkWidget*)>(d.window, "map", [&d](GtkWidget* w) {
    gtk_window_maximize(GTK_WINDOW(w));
    d.signals.disconnect(d.mapHandler);  // once; GLib frees the handler after it returns
  });
}

}  // namespace velmora::gtk
