#pragma once
// The window buttons in full screen: hidden, as the title bar they stand in
// is, and brought back while the pointer is at the screen's top edge, as
// GNOME's applications bring back their header bar. They go again once the
// pointer leaves the band below them.
namespace velmora {

class FullScreenBar {
 public:
  static constexpr double edge = 1;  // the rows at the top that bring them back

  // Each returns whether the buttons' showing has changed.
  bool fullScreen(bool on);
  // The pointer moved over the page, at `y` from the window's top.
  bool pointer(double y);

  bool shown() const { return !full_ || revealed_; }

 private:
  bool full_ = false;
  bool revealed_ = false;
};

}  // namespace velmora
