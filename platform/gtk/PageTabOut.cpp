// Tab and Shift+Tab out of the page, on to the window buttons and back, as the page's own focus
// order would go.
#include <gtk/gtk.h>

#include "platform/gtk/MainWindowImpl.hpp"

namespace velmora::gtk {

void MainWindow::Impl::watchTabOut() {
  Impl& d = *this;
  // Tabbing out of the page lands on a text widget the engine keeps inside
  // the web view, which keeps Tab for itself: hand the focus on to the
  // window buttons, as the page's own focus order would.
  using Notify = void(GObject*, GParamSpec*);
  d.signals.connect<Notify>(d.window, "notify::focus-widget", [&d](GObject*, GParamSpec*) {
    GtkWidget* focus = gtk_window_get_focus(d.window);
    GtkWidget* web = GTK_WIDGET(d.view.widget());
    if (focus && focus != web && gtk_widget_is_ancestor(focus, web) && GTK_IS_TEXT_VIEW(focus))
      // Once the engine has finished moving the focus.
      g_idle_add_once(
          [](gpointer data) {
            g_autoptr(GtkWidget) button = GTK_WIDGET(data);
            GtkRoot* root = gtk_widget_get_root(button);
            if (!root) return;  // the window went meanwhile
            gtk_widget_grab_focus(button);
            gtk_window_set_focus_visible(GTK_WINDOW(root), TRUE);
          },
          g_object_ref(d.lights.front()));
  });
  GtkEventController* tabs = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(tabs, GTK_PHASE_CAPTURE);
  d.signals.connect<gboolean(GtkEventControllerKey*, guint, guint, GdkModifierType)>(
      tabs, "key-pressed", [&d](GtkEventControllerKey* c, guint key, guint, GdkModifierType) -> gboolean {
        if (key != GDK_KEY_Tab && key != GDK_KEY_ISO_Left_Tab && key != GDK_KEY_KP_Tab) return FALSE;
        GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(c));
        GtkWidget* focus = gtk_window_get_focus(d.window);
        GtkWidget* web = GTK_WIDGET(d.view.widget());
        const bool inPage = focus && (focus == web || gtk_widget_is_ancestor(focus, web));
        const bool done = d.tabOut.arrived(event, inPage);
        if (d.tabFromPage != d.tabOut.pending()) {
          g_clear_pointer(&d.tabFromPage, gdk_event_unref);
          if (d.tabOut.pending()) d.tabFromPage = gdk_event_ref(event);
        }
        // The window's keys would have shown the focus: the keyboard moved it.
        if (done) gtk_window_set_focus_visible(d.window, TRUE);
        return done;
      });
  gtk_widget_add_controller(GTK_WIDGET(d.window), tabs);
}

}  // namespace velmora::gtk
