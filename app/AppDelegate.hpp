#pragma once
#include <string>
#include <vector>

#include "platform/Platform.hpp"
#include "platform/Window.hpp"
#include "shell/WebShell.hpp"

namespace velmora {

// Launch, reopen and full screen. The window and the shell are built by the
// desktop adapter first and live as long as the process.
class AppDelegate {
 public:
  AppDelegate(platform::Window& window, WebShell& shell) : window(window), shell(shell) {}

  platform::Window& window;
  WebShell& shell;

  // After the window and the shell exist: load the start page, then show.
  void didFinishLaunching();
  // The user started the application again while it runs: bring the same
  // window back, page untouched. Always handled.
  bool shouldHandleReopen();
  void windowWillEnterFullScreen();
  void windowDidExitFullScreen();
};

// Takes "--origin=URL" (or "--origin URL") and "--inspectable" out of the
// arguments; everything else stays for the toolkit.
platform::Overrides takeOverrides(std::vector<std::string>& args);

}  // namespace velmora
