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
  // What the delegate asks of the desktop adapter, which implements it once.
  class Listener {
   public:
    virtual ~Listener() = default;
    // End the process now.
    virtual void quit() = 0;
    // Take back the page origin's kept notification answer.
    virtual void forgetNotificationPermission() = 0;
  };

  AppDelegate(platform::Window& window, WebShell& shell) : window(window), shell(shell) {}
  // Asked from now on; without one, nothing is asked. It outlives the delegate or is unset first.
  void setListener(Listener* listener) { listener_ = listener; }

  platform::Window& window;
  WebShell& shell;

  // The launch, in two steps. As soon as the shell exists, before the window
  // is built: the start page's load, so that the web and network processes
  // start while the window's styles load. Once the window exists: show it.
  static void willFinishLaunching(WebShell& shell);
  void didFinishLaunching();
  // The user started the application again while it runs: bring the same
  // window back, page untouched. Always handled.
  bool shouldHandleReopen();
  // The close button or the window manager's close: false, the window is
  // never destroyed. Closing only hides, so that the same window and page
  // come back; the page's open questions are answered first, never left
  // waiting behind a hidden window.
  bool windowShouldClose();
  void windowWillEnterFullScreen();
  void windowDidExitFullScreen();

  // The application's own commands (the table in Menus names them).
  void about();
  void lock();
  void hide();
  void closeWindow();
  void minimize();
  void zoom();  // maximise or restore
  void toggleFullScreen();
  void showMenu();
  void showShortcuts();
  void print();
  void find();
  void findNext();
  void findPrevious();
  void editing(std::string_view command);
  void reload();
  void zoomIn();
  void zoomOut();
  void zoomReset();
  void showWindow();
  void openWebsite();
  void openFolder();
  // The page origin's notification answer is taken back: its next request asks again.
  void forgetNotifications();

  // Quit asks the page first, so that it can keep unsaved work; the process
  // ends (the listener's quit) once the page has let go, or has not answered within
  // pageAnswerSeconds (a hung page, or one a busy frame holds, keeps nothing;
  // a page that asks about unsaved work shows its question well within it).
  // SIGTERM does not ask.
  static constexpr int pageAnswerSeconds = 2;
  void terminate();
  // The page let go (after its question, or having none).
  void pageClosed();
  // The user chose to stay on the page: the quit is off.
  void pageStayed();
  // The page asks whether to leave: the user's answer decides, however long it takes.
  void pageAsked();

 private:
  void stopWaiting();
  Listener* listener_ = nullptr;
  bool quitting = false;
  platform::Timers::Id answerWait = 0;
};

namespace Zoom {
inline constexpr double step = 0.1, lowest = 0.6, highest = 2.5, reset = 1.0;
// Plain floating-point steps, limited to the range: five steps down from 1.0
// end at exactly 0.6.
double in(double zoom);
double out(double zoom);
}  // namespace Zoom

inline constexpr std::string_view lockScript = "window.dispatchEvent(new Event('velmora:lock'))";

}  // namespace velmora
