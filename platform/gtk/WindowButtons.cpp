// The window buttons over the page, close, minimise and maximise (or leave full screen): their
// glyphs, names and places, and the window's style; their colours follow the band (ButtonStyle).
#include <glib/gi18n.h>

#include <cmath>

#include "app/Identity.hpp"
#include "platform/gtk/MainWindowImpl.hpp"

namespace velmora::gtk {

void loadStyle() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  g_autoptr(GtkCssProvider) css = gtk_css_provider_new();
  const std::string style = std::string("window.velmora-main { background-color: ") +
                            Identity::backgroundCss +
                            "; }"
                            "button.velmora-light { min-width: 16px; min-height: 16px; padding: 0;"
                            "  margin: 0; border: none; border-radius: 9999px; box-shadow: none;"
                            "  background-image: none; }"
                            // Their colours follow the band under them: ButtonStyle.
                            "button.velmora-light > * { min-width: 16px; min-height: 16px; }";
  gtk_css_provider_load_from_data(css, style.c_str(), -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

std::array<Rect, 3> MainWindow::Impl::lightFrames() const {
  return Titlebar::lightFrames(buttonSize, buttonSize);
}

// Drawn rather than taken from the icon theme: a few strokes do not need
// an SVG renderer loaded into the process.
void MainWindow::Impl::drawGlyph(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer data) {
  GdkRGBA colour;
  gtk_style_context_get_color(gtk_widget_get_style_context(GTK_WIDGET(area)), &colour);
  gdk_cairo_set_source_rgba(cr, &colour);
  cairo_set_line_width(cr, 1.25);
  // On whole pixels, so that the strokes are not blurred into the disc and keep their contrast.
  const double size = 7, x = std::floor((width - size) / 2), y = std::floor((height - size) / 2);
  switch (*static_cast<const Glyph*>(data)) {
    case Glyph::Close:
      cairo_move_to(cr, x, y);
      cairo_line_to(cr, x + size, y + size);
      cairo_move_to(cr, x + size, y);
      cairo_line_to(cr, x, y + size);
      break;
    case Glyph::Minimize:
      cairo_move_to(cr, x, y + size / 2);
      cairo_line_to(cr, x + size, y + size / 2);
      break;
    case Glyph::Maximize:
      cairo_rectangle(cr, x + 0.5, y + 0.5, size - 1, size - 1);
      break;
    case Glyph::Restore:  // two windows, one behind the other
      cairo_rectangle(cr, x + 0.5, y + 2.5, size - 3, size - 3);
      cairo_move_to(cr, x + 2.5, y + 2.5);
      cairo_line_to(cr, x + 2.5, y + 0.5);
      cairo_line_to(cr, x + size - 0.5, y + 0.5);
      cairo_line_to(cr, x + size - 0.5, y + size - 2.5);
      cairo_line_to(cr, x + size - 2.5, y + size - 2.5);
      break;
  }
  cairo_stroke(cr);
}

GtkWidget* MainWindow::Impl::light(size_t i, std::function<void()> clicked) {
  GtkWidget* b = gtk_button_new();
  GtkWidget* face = gtk_drawing_area_new();
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(face), drawGlyph, &glyphs[i], nullptr);
  gtk_widget_set_can_target(face, FALSE);
  gtk_button_set_child(GTK_BUTTON(b), face);
  faces[i] = face;
  gtk_widget_add_css_class(b, "velmora-light");
  // Reachable with the keyboard, yet a click leaves the keyboard with the page.
  gtk_widget_set_focusable(b, TRUE);
  gtk_widget_set_focus_on_click(b, FALSE);
  gtk_widget_set_size_request(b, buttonSize, buttonSize);
  gtk_widget_set_halign(b, GTK_ALIGN_START);
  gtk_widget_set_valign(b, GTK_ALIGN_START);
  signals.connect<void(GtkButton*)>(b, "clicked", [clicked = std::move(clicked)](GtkButton*) { clicked(); });
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), b);
  return b;
}

void MainWindow::Impl::showFaces() {
  const auto wanted =
      Titlebar::buttonFaces(gtk_window_is_maximized(window), gtk_window_is_fullscreen(window));
  for (size_t i = 0; i < wanted.size(); ++i) {
    glyphs[i] = wanted[i].glyph;
    const char* name = _(wanted[i].name);
    gtk_widget_set_tooltip_text(lights[i], name);
    gtk_accessible_update_property(GTK_ACCESSIBLE(lights[i]), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
    gtk_widget_queue_draw(faces[i]);
  }
}

void MainWindow::Impl::showLights() {
  for (GtkWidget* b : lights) gtk_widget_set_visible(b, fullScreenBar.shown());
}

void MainWindow::placeLights() {
  if (gtk_window_is_fullscreen(impl_->window)) return;
  const auto frames = impl_->lightFrames();
  for (size_t i = 0; i < frames.size(); ++i) {
    gtk_widget_set_margin_start(impl_->lights[i], int(frames[i].x));
    gtk_widget_set_margin_top(impl_->lights[i], int(frames[i].y));
  }
}

}  // namespace velmora::gtk
