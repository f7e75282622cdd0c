#pragma once
// The page's title bar acting as the window's: the band where presses move
// the window, the window buttons' places, and what a double press does.
#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora {

struct Rect {
  double x, y, width, height;  // from the top-left corner, y down
  bool contains(double px, double py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
  bool operator==(const Rect&) const = default;
};

namespace Titlebar {

inline constexpr double bandHeight = 46;                    // CSS pixels: scaled by the page zoom
inline constexpr std::array<double, 3> lightX{18, 38, 58};  // close, minimise, maximise: left edges

// A left press on the content, in content coordinates.
struct Press {
  bool sameWindow;  // on the main window, not a dialog of it
  double x, y;
  int clickCount;
};

enum class Outcome { PassOn, Drag, DoubleAction };

// What a double press on the empty title bar does, from the desktop's
// setting (GTK's gtk-titlebar-double-click).
enum class DoubleAction { ToggleMaximize, Minimize, Lower, Menu, None };
DoubleAction doubleAction(std::optional<std::string_view> setting);

// The button frames for buttons of the given size: left edges at 18, 38 and
// 58, centres in the middle of the 46-point band whatever their height.
std::array<Rect, 3> lightFrames(double buttonWidth, double buttonHeight);

// The third button's name (tooltip and accessible name) and glyph follow
// the window's state.
struct ButtonFace {
  const char* name;
  enum class Glyph { Close, Minimize, Maximize, Restore } glyph;
  bool operator==(const ButtonFace&) const = default;
};
// In full screen there is nothing to maximise: the third button leaves full
// screen, as the button GNOME's applications show there does.
std::array<ButtonFace, 3> buttonFaces(bool maximized, bool fullScreen = false);

// Where the application menu opens, its top-left corner: below the page's
// title bar band at the window's left, so that it stays inside the window.
Rect menuAnchor(double zoom);

// Counts presses into double presses as the desktop's double-click time and
// distance say.
class ClickCounter {
 public:
  int press(unsigned time, double x, double y, unsigned doubleClickTime, double doubleClickDistance);
  void reset() { count_ = 0; }

 private:
  int count_ = 0;
  unsigned lastTime_ = 0;
  double lastX_ = 0, lastY_ = 0;
};

// One press on the window's content followed to its release. A press the
// shell takes (on the empty title bar) is the shell's to its release: one
// press moves the window once it travels past the drag threshold, a double
// press runs its action, a secondary press opens the application's menu
// (the band is the window's title bar, and a title bar's menu holds its
// commands). Every other press, and what follows it, is the page's.
class Gesture {
 public:
  enum class Step {
    PassOn,        // the page's
    Take,          // the shell's; nothing to do
    BeginMove,     // the shell's: the window manager moves the window from here
    DoubleAction,  // the shell's: the desktop's double-press action
    Menu,          // the shell's: the application's menu, where the press is
  };
  struct Settings {
    unsigned doubleClickTime;  // ms
    double doubleClickDistance;
    double dragThreshold;
  };
  static constexpr int primaryButton = 1, secondaryButton = 3;

  // `hitTest` answers for this press, given how many presses it makes in a row.
  Step press(int button, unsigned time, double x, double y, const Settings& settings,
             const std::function<Outcome(int clickCount)>& hitTest);
  // `held`: the motion's own word of the buttons still down, bit n - 1 for button n. A taken
  // press whose release never came (the window minimised or unmapped under it takes the release
  // away) ends there, so that the page gets its pointer back.
  Step motion(double x, double y, unsigned held);
  Step release();

 private:
  ClickCounter clicks_;
  bool taken_ = false;
  int button_ = 0;       // of the press taken
  bool moving_ = false;  // taken by one press, not yet past the threshold
  double pressX_ = 0, pressY_ = 0, threshold_ = 0;
};

// A Tab the page leaves alone comes back to the window as the same event
// once the engine has let the focus out of the page, and the window's own
// keys would move the focus once more from wherever the shell has put it
// by then (the first window button): one Tab would skip a button.
class TabOut {
 public:
  using Key = const void*;  // the event, held while it is remembered
  // A Tab or Shift+Tab at the window; `inPage`: the focus is in the web view.
  // True: the key has done its work already and goes no further.
  bool arrived(Key key, bool inPage);
  Key pending() const { return pending_; }

 private:
  Key pending_ = nullptr;
};

}  // namespace Titlebar
}  // namespace velmora
