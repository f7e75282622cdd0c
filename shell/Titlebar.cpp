/*
 * Decides what a press, a motion or a release on the title bar band means, and leaves carrying it
 * out to the caller. A press is first counted by ClickCounter, then the caller's hit test turns
 * that count into an outcome, and Gesture remembers a press it took until its release, the start
 * of a window move or a motion that shows the button up. The remaining functions are stateless:
 * they give button places and faces, the menu's anchor and the meaning of the desktop's setting.
 * TabOut stands apart and remembers one key event between two arrivals.
 */
#include "shell/Titlebar.hpp"

#include <glib/gi18n.h>

#include <cmath>

namespace velmora {

namespace Titlebar {

DoubleAction doubleAction(std::optional<std::string_view> setting) {
  if (!setting) return DoubleAction::ToggleMaximize;
  if (*setting == "minimize") return DoubleAction::Minimize;
  if (*setting == "lower") return DoubleAction::Lower;
  if (*setting == "menu") return DoubleAction::Menu;
  if (*setting == "none") return DoubleAction::None;
  // "toggle-maximize", its horizontal and vertical forms, and anything unknown.
  return DoubleAction::ToggleMaximize;
}

std::array<Rect, 3> lightFrames(double w, double h) {
  // A strip of (h + 46) / 2 at the top edge with each button resting on its
  // bottom: the centre lands 23 below the top.
  const double strip = (h + bandHeight) * 0.5;
  std::array<Rect, 3> frames;
  // For h = 14 the strip is 30 and y is 16, so the centre is at 16 + 7 = 23.
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = {lightX[i], strip - h, w, h};
  return frames;
}

std::array<ButtonFace, 3> buttonFaces(bool maximized, bool fullScreen) {
  using G = ButtonFace::Glyph;
  // Translated where they are shown.
  const ButtonFace third = fullScreen  ? ButtonFace{N_("Exit Full Screen"), G::Restore}
                           : maximized ? ButtonFace{N_("Restore"), G::Restore}
                                       : ButtonFace{N_("Maximize"), G::Maximize};
  return {ButtonFace{N_("Close"), G::Close}, ButtonFace{N_("Minimize"), G::Minimize}, third};
}

Rect menuAnchor(double zoom) { return {lightX[0] - 10, bandHeight * zoom, 1, 1}; }

int ClickCounter::press(unsigned time, double x, double y, unsigned doubleClickTime, double distance) {
  // The subtraction is unsigned, so it stays right when the event clock wraps between two presses.
  // Distance is measured from the previous press, not from the first of the row.
  const bool again = count_ > 0 && time - lastTime_ <= doubleClickTime && std::fabs(x - lastX_) <= distance &&
                     std::fabs(y - lastY_) <= distance;
  count_ = again ? count_ + 1 : 1;
  lastTime_ = time;
  lastX_ = x;
  lastY_ = y;
  return count_;
}

Gesture::Step Gesture::press(int button, unsigned time, double x, double y, const Settings& settings,
                             const std::function<Outcome(int)>& hitTest) {
  if (button == secondaryButton) {
    // Another button breaks the row: left, right, left gives two single presses and no double
    // press.
    clicks_.reset();
    if (hitTest(1) == Outcome::PassOn) return Step::PassOn;
    taken_ = true;
    button_ = button;
    moving_ = false;
    return Step::Menu;
  }
  if (button != primaryButton) {
    clicks_.reset();
    return Step::PassOn;
  }
  const int count = clicks_.press(time, x, y, settings.doubleClickTime, settings.doubleClickDistance);
  switch (hitTest(count)) {
    case Outcome::PassOn:
      clicks_.reset();
      return Step::PassOn;
    case Outcome::Drag:
      taken_ = moving_ = true;
      button_ = button;
      pressX_ = x;
      pressY_ = y;
      // Kept from the press, so a settings change during the drag does not alter it.
      threshold_ = settings.dragThreshold;
      return Step::Take;
    case Outcome::DoubleAction:
      taken_ = true;
      button_ = button;
      moving_ = false;
      return Step::DoubleAction;
  }
  return Step::PassOn;
}

Gesture::Step Gesture::motion(double x, double y, unsigned held) {
  // Button 1 is bit 0 and button 3 is bit 2. If the taken button's bit is clear, the press is over
  // and this motion goes to the page.
  if (taken_ && !(held & (1u << (button_ - 1)))) taken_ = moving_ = false;
  if (!taken_) return Step::PassOn;  // hovering, and the page's own presses
  if (moving_ && (std::fabs(x - pressX_) > threshold_ || std::fabs(y - pressY_) > threshold_)) {
    // The window manager has the pointer from here: the release is not ours.
    taken_ = moving_ = false;
    // The press that became a move must not count as the first half of a double press.
    clicks_.reset();
    return Step::BeginMove;
  }
  return Step::Take;
}

Gesture::Step Gesture::release() {
  if (!taken_) return Step::PassOn;
  taken_ = moving_ = false;
  return Step::Take;
}

bool TabOut::arrived(Key key, bool inPage) {
  if (inPage) {
    pending_ = key;
    return false;
  }
  const bool again = key == pending_;
  pending_ = nullptr;
  return again;
}

}  // namespace Titlebar
}  // namespace velmora
