#pragma once

namespace velmora::platform {

// What the application delegate asks of the main window.
class Window {
 public:
  virtual ~Window() = default;
  virtual bool isVisible() const = 0;
  virtual void present() = 0;      // show, raise and focus
  virtual void placeLights() = 0;  // put the window buttons where the page expects them
};

}  // namespace velmora::platform
