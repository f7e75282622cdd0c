#pragma once

namespace velmora::platform {

enum class FindCommand { Open, Next, Previous };

// What the application delegate asks of the main window.
class Window {
 public:
  virtual ~Window() = default;
  virtual bool isVisible() const = 0;
  virtual void present() = 0;      // show, raise and focus
  virtual void placeLights() = 0;  // put the window buttons where the page expects them
  virtual void minimize() = 0;
  virtual void close() = 0;  // as the close button: the window hides, the page stays
  virtual void toggleMaximize() = 0;
  virtual void toggleFullScreen() = 0;
  virtual void showAbout() = 0;
  virtual void popUpMenu() = 0;  // the application menu, inside the window
  virtual void showShortcuts() = 0;
  virtual void print() = 0;                    // the page, through the engine's print dialog
  virtual void find(FindCommand command) = 0;  // the window's search bar
};

}  // namespace velmora::platform
