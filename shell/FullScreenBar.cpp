#include "shell/FullScreenBar.hpp"

#include "shell/Titlebar.hpp"

namespace velmora {

bool FullScreenBar::fullScreen(bool on) {
  const bool was = shown();
  full_ = on;
  revealed_ = false;  // entering starts hidden; leaving shows them anyway
  return shown() != was;
}

bool FullScreenBar::pointer(double y) {
  if (!full_) return false;
  const bool was = revealed_;
  if (y < edge)
    revealed_ = true;
  else if (y > Titlebar::bandHeight)  // the buttons keep their place whatever the zoom
    revealed_ = false;
  return revealed_ != was;
}

}  // namespace velmora
