#pragma once
// Applies the window buttons' colours: the core's choice for the band under
// them and the desktop's colour scheme, as a style sheet of the display's,
// redone whenever either changes.
#include <gtk/gtk.h>

#include <optional>

#include "platform/gtk/Signals.hpp"
#include "shell/ButtonColours.hpp"

namespace velmora::gtk {

class ButtonStyle {
 public:
  ButtonStyle();
  ~ButtonStyle();
  ButtonStyle(const ButtonStyle&) = delete;
  ButtonStyle& operator=(const ButtonStyle&) = delete;

  void setBand(const std::optional<ButtonColours::Colour>& band);

 private:
  void apply();

  GtkCssProvider* provider_;
  std::optional<ButtonColours::Colour> band_;
  Connections signals_;
};

}  // namespace velmora::gtk
