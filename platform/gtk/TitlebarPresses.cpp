// Presses and moves on the window's content: the page's title bar band moves the window, and its
// double press does what the desktop's setting says.
#include <gtk/gtk.h>

#include "platform/gtk/MainWindowImpl.hpp"

namespace velmora::gtk {

// Returns TRUE when the gesture takes the event and FALSE when it passes it on. A press is decided
// against the page's reports, a later motion may turn it into a window move, and a release only
// ends the gesture, so it needs no position.
gboolean MainWindow::Impl::event(GtkEventController* controller, GdkEvent* ev) {
  using Step = Titlebar::Gesture::Step;
  const GdkEventType type = gdk_event_get_event_type(ev);
  if (type != GDK_BUTTON_PRESS && type != GDK_MOTION_NOTIFY && type != GDK_BUTTON_RELEASE) return FALSE;
  if (type == GDK_BUTTON_RELEASE) return gesture.release() != Step::PassOn;
  GtkWidget* widget = gtk_event_controller_get_widget(controller);
  double sx = 0, sy = 0, nx = 0, ny = 0;
  gdk_event_get_position(ev, &sx, &sy);                            // surface coordinates
  // Surface coordinates count from the shadow's corner, so its size comes off first: a press at x
  // 120 with 20 of shadow lies at 100 in the window, which is then converted to the widget's own
  // coordinates.
  gtk_native_get_surface_transform(GTK_NATIVE(window), &nx, &ny);  // the shadow around the window
  graphene_point_t in = GRAPHENE_POINT_INIT(float(sx - nx), float(sy - ny)), p;
  if (!gtk_widget_compute_point(GTK_WIDGET(window), widget, &in, &p)) return FALSE;

  if (type == GDK_MOTION_NOTIFY) {
    if (fullScreenBar.pointer(p.y)) showLights();
    const GdkModifierType state = gdk_event_get_modifier_state(ev);
    // One bit a button: primary and secondary held together give 1 + 4 = 5.
    const unsigned held = (state & GDK_BUTTON1_MASK ? 1u : 0u) | (state & GDK_BUTTON2_MASK ? 2u : 0u) |
                          (state & GDK_BUTTON3_MASK ? 4u : 0u);
    const Step step = gesture.motion(p.x, p.y, held);
    // The move starts from the place of the press, not from the pointer's present one, and in
    // surface coordinates, which GDK expects here, unlike p.
    if (step == Step::BeginMove)
      gdk_toplevel_begin_move(toplevel(), gdk_event_get_device(ev), GDK_BUTTON_PRIMARY, surfaceX, surfaceY,
                              gdk_event_get_time(ev));
    return step != Step::PassOn;
  }
  int time = 400, distance = 5, threshold = 8;
  g_object_get(gtk_widget_get_settings(widget), "gtk-double-click-time", &time, "gtk-double-click-distance",
               &distance, "gtk-dnd-drag-threshold", &threshold, nullptr);
  const Titlebar::Gesture::Settings settings{unsigned(time), double(distance), double(threshold)};
  // What the page told before this press, however far behind the engine's messages are.
  view.readTitlebarReports();
  // The callback puts the press, with its click count, to the shell, whose answer depends on the
  // reports just read; reading them later would decide on an old page layout.
  const Step step = gesture.press(int(gdk_button_event_get_button(ev)), gdk_event_get_time(ev), p.x, p.y,
                                  settings, [&](int count) {
                                    return shell.titlebarMouseDown({true, p.x, p.y, count}, lightFrames());
                                  });
  if (step == Step::PassOn) return FALSE;
  // Kept for the motion event that may begin a move, and only for a press that was taken.
  surfaceX = sx;
  surfaceY = sy;
  if (step == Step::DoubleAction) doubleAction(ev);
  if (step == Step::Menu) appMenu->popUp({p.x, p.y, 1, 1});
  return TRUE;
}

// Asks the compositor first and falls back on GTK's own setting when that call returns false. A
// missing setting goes on as nullopt, so Titlebar picks the action for that case too.
void MainWindow::Impl::doubleAction(GdkEvent* ev) {
  // Where the compositor handles title bar gestures itself (Wayland), it knows the user's choice.
  if (gdk_toplevel_titlebar_gesture(toplevel(), GDK_TITLEBAR_GESTURE_DOUBLE_CLICK)) return;
  g_autofree char* setting = nullptr;
  g_object_get(gtk_widget_get_settings(GTK_WIDGET(window)), "gtk-titlebar-double-click", &setting, nullptr);
  const auto action =
      Titlebar::doubleAction(setting ? std::optional<std::string_view>(setting) : std::nullopt);
  switch (action) {
    case Titlebar::DoubleAction::ToggleMaximize:
      owner->toggleMaximize();
      break;
    case Titlebar::DoubleAction::Minimize:
      owner->minimize();
      break;
    case Titlebar::DoubleAction::Lower:
      gdk_toplevel_lower(toplevel());
      break;
    case Titlebar::DoubleAction::Menu:
      // The window menu needs the event that asked for it, which is why the press is handed down
      // to here.
      gdk_toplevel_show_window_menu(toplevel(), ev);
      break;
    case Titlebar::DoubleAction::None:
      break;
  }
}

}  // namespace velmora::gtk
