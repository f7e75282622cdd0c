#include "platform/gtk/AppMenu.hpp"

#include "platform/gtk/Signals.hpp"

namespace velmora::gtk {

AppMenu::AppMenu(GtkWindow* window, GtkWidget* parent, GtkWidget* page,
                 std::function<bool(GtkWidget*)> isButton)
    : window_(window), parent_(parent), page_(page), isButton_(std::move(isButton)) {}

AppMenu::~AppMenu() {
  g_clear_weak_pointer(&opened_);
  g_clear_weak_pointer(&popover_);
  g_clear_object(&model_);
}

void AppMenu::setModel(GMenuModel* model) { g_set_object(&model_, model); }

MenuFocus::Where AppMenu::where(GtkWidget* w) const {
  using MenuFocus::Where;
  if (!w || gtk_widget_get_ancestor(w, GTK_TYPE_POPOVER)) return Where::None;  // a menu's item
  if (w == page_ || gtk_widget_is_ancestor(w, page_)) return Where::Page;
  if (isButton_(w)) return Where::Button;
  return Where::Other;
}

void AppMenu::giveBack() {
  GtkWidget* now = gtk_window_get_focus(window_);
  const bool there = opened_ && gtk_widget_is_visible(opened_) && gtk_widget_is_sensitive(opened_) &&
                     gtk_widget_get_root(opened_) == GTK_ROOT(window_);
  switch (MenuFocus::back(openedWhere_, where(now), there)) {
    case MenuFocus::Give::Page:
      if (now != page_) gtk_widget_grab_focus(page_);
      break;
    case MenuFocus::Give::Same:
      if (now != opened_) gtk_widget_grab_focus(opened_);
      break;
    case MenuFocus::Give::Leave:
      break;
  }
}

void AppMenu::popUp(const Rect& at) {
  if (!model_) return;
  if (!popover_) {  // a menu already open keeps what had the keyboard before it
    GtkWidget* focus = gtk_window_get_focus(window_);
    openedWhere_ = where(focus);
    g_set_weak_pointer(&opened_, focus);
  }
  GtkWidget* popover = gtk_popover_menu_new_from_model(model_);
  gtk_widget_set_parent(popover, parent_);
  gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
  gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
  // Its left edge at the anchor: centred on it, a Wayland compositor lets it hang out of the window,
  // keeping it only on the screen.
  gtk_widget_set_halign(popover, GTK_ALIGN_START);
  const GdkRectangle anchor{int(at.x), int(at.y), int(at.width), int(at.height)};
  gtk_popover_set_pointing_to(GTK_POPOVER(popover), &anchor);
  g_set_weak_pointer(&popover_, popover);
  Connections::attach<void(GtkPopover*)>(popover, "closed", [this](GtkPopover* p) {
    // Not for one a newer menu replaced. The keyboard goes back here and now: a key pressed right
    // after the close must find it, and a widget taking it cancels the window's pending move of
    // the keyboard out of the hidden popover (to the first window button). An item's command runs
    // after this and may still take it for itself.
    if (GTK_WIDGET(p) == popover_) {
      g_clear_weak_pointer(&popover_);
      giveBack();
    }
    // Unparented once it has finished closing, not from inside its own signal; the keyboard is
    // no longer in it, so that moves nothing.
    g_idle_add_once(
        [](gpointer data) {
          g_autoptr(GtkWidget) popover = static_cast<GtkWidget*>(data);
          if (gtk_widget_get_parent(popover)) gtk_widget_unparent(popover);
        },
        g_object_ref(p));
  });
  gtk_popover_popup(GTK_POPOVER(popover));
}

}  // namespace velmora::gtk
