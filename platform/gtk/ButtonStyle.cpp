#include "platform/gtk/ButtonStyle.hpp"

#include <adwaita.h>

namespace velmora::gtk {

ButtonStyle::ButtonStyle() : provider_(gtk_css_provider_new()) {
  // Above the window's own style sheet, which gives the buttons their shape.
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider_),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  signals_.connect<void(GObject*, GParamSpec*)>(adw_style_manager_get_default(), "notify::dark",
                                                [this](GObject*, GParamSpec*) { apply(); });
  apply();
}

ButtonStyle::~ButtonStyle() {
  signals_.disconnectAll();
  gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider_));
  g_object_unref(provider_);
}

void ButtonStyle::setBand(const std::optional<ButtonColours::Colour>& band) {
  band_ = band;
  apply();
}

void ButtonStyle::apply() {
  using ButtonColours::Scheme;
  const Scheme scheme =
      adw_style_manager_get_dark(adw_style_manager_get_default()) ? Scheme::Dark : Scheme::Light;
  // The engine paints the light background below the page whatever the scheme.
  const auto underPage = ButtonColours::background(Scheme::Light);
  const std::string css = ButtonColours::css(ButtonColours::choose(band_, scheme, underPage));
  gtk_css_provider_load_from_data(provider_, css.c_str(), gssize(css.size()));
}

}  // namespace velmora::gtk
