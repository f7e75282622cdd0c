// The presses that reach the page, counted before the engine sees them: the
// engine's later requests say "user gesture" for each of them, and for every
// other request of the same click too.
#include "platform/gtk/Application.hpp"

namespace velmora::gtk {

void countPresses(Application& a) {
  GtkEventController* presses = gtk_event_controller_legacy_new();
  // Ahead of the view's own handling; the window's title band takes its presses
  // before they come this far.
  gtk_event_controller_set_propagation_phase(presses, GTK_PHASE_CAPTURE);
  a.shellSignals.connect<gboolean(GtkEventController*, GdkEvent*)>(
      presses, "event", [&a](GtkEventController*, GdkEvent* event) -> gboolean {
        switch (gdk_event_get_event_type(event)) {
          case GDK_BUTTON_PRESS:
          case GDK_TOUCH_BEGIN:
            a.gestures.pressed();
            break;
          case GDK_KEY_PRESS:
            // Ctrl or Shift alone activates nothing in a page.
            if (!gdk_key_event_is_modifier(event)) a.gestures.pressed();
            break;
          default:
            break;
        }
        return FALSE;  // the page gets it all the same
      });
  gtk_widget_add_controller(GTK_WIDGET(a.view->widget()), presses);
}

}  // namespace velmora::gtk
