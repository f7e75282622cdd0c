#pragma once
// Everything that lives from launch to the end of the process, and the process entry.
#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include <optional>
#include <string>
#include "app/AppDelegate.hpp"
#include "bridge/Inbox.hpp"
#include "platform/Rendering.hpp"
#include "platform/gtk/GtkWebView.hpp"

#include "platform/gtk/ButtonStyle.hpp"
#include "platform/gtk/MainWindow.hpp"
#include "platform/gtk/NewWindowProbes.hpp"
#include "platform/gtk/OpenPanels.hpp"
#include "platform/gtk/PageAccessibility.hpp"
#include "platform/gtk/ShellReports.hpp"
#include "platform/gtk/Signals.hpp"
#include "platform/gtk/StandInViews.hpp"
#include "platform/gtk/ViewReports.hpp"
#include "shell/AskingSite.hpp"
#include "shell/Gestures.hpp"
#include "shell/MainFrameReports.hpp"
#include "shell/PageDialogs.hpp"
#include "shell/Reveals.hpp"
#include "shell/WebShell.hpp"

namespace velmora::gtk {

// Everything that lives from launch to the end of the process.
struct Application {
  GtkApplication* app = nullptr;
  std::unique_ptr<GtkWebView> view;
  std::unique_ptr<WebShell> shell;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<ButtonStyle> buttonStyle;  // the window buttons' colours
  std::unique_ptr<ShellReports> reports;     // the shell's and the delegate's listener
  std::unique_ptr<AppDelegate> delegate;
  std::unique_ptr<Server::Inbox> inbox;
  std::unique_ptr<ViewReports> viewReports;  // the view's listener, set once the parts above exist
  // The desktop services and the passwords of the run, made before GTK starts.
  const platform::Services* services = nullptr;
  Biometric::Vault* vault = nullptr;
  // The shell's handlers on the view, its session and the network monitor,
  // from connectShell() to releaseShell().
  Connections shellSignals;
  // The user's presses on the page, each good for one address handed to the desktop.
  GestureBudget gestures;
  // Which navigation action is the main frame's, as the web process reports it.
  MainFrameReports mainFrameReports;
  // The hidden views of the page's new windows: stand-ins, and own pages asked for.
  StandInViews standIns;
  NewWindowProbes newWindows;
  // Finished downloads, shown in the file manager a batch at a time.
  std::unique_ptr<Reveals> reveals;
  std::unique_ptr<PageAccessibility> accessibility;
  // The page's panels on screen, answered when the window goes.
  OpenPanels panels;
  // Which of the page's dialogs are put to the user.
  PageDialogs::Run pageDialogs;
  // Which document is inside alert, confirm or prompt, as the web process reports it.
  AskingSite::Callers dialogCallers;
  // The main frame's load from its start to its commit: the only time a 401
  // can be the main frame's own.
  std::optional<std::string> mainFrameLoad;
  platform::Rendering rendering;
  // Runs `launch` once what the first window needs to know is in.
  std::function<void(std::function<void()> launch)> beforeLaunch;
  bool launching = false;
  // Saves the window frame and ends the process at once (SIGTERM; Quit
  // asks the page first, through the delegate).
  void quit();
};

// Runs the application: the process entry.
int run(int argc, char** argv);

// Makes the shell the web view's navigation, download and panel delegate,
// and tells it when the network comes back.
void connectShell(Application& a);
// Answers the engine's own requests (permissions, a server's 401) for the
// shell; the handlers go with the shell's.
void connectEngineRequests(Application& a);
// Asks for and keeps the page's notification permission, and shows its
// notifications on the desktop (platform/gtk/PageNotifications.cpp).
void connectNotifications(Application& a);
gboolean askNotificationPermission(WebKitPermissionRequest* request, Application& a);
// Takes the page origin's kept answer back: the next request asks again.
void forgetNotificationPermission(Application& a);
// Undoes what connectShell() left behind it: the network listener and the
// views standing in for windows the page opened.
void releaseShell(Application& a);
// The parts of connectShell(), each in a file of its own; their handlers go
// with the shell's.
void connectNavigations(Application& a);
// A page's own main-frame load out of the origin failed before any response:
// true when its address was handed out and the failure rules are to hear nothing.
bool handOutFailedLoad(Application& a, const std::string& url);
void connectDownloads(Application& a);
void connectContextMenu(Application& a);
// An address goes to the desktop only on a press of the user's that has not
// sent one yet.
void handOut(Application& a, const std::optional<std::string>& url,
             std::optional<GestureBudget::Gesture> gesture);
// Counts each button and key press that reaches the page into `a.gestures`.
void countPresses(Application& a);

// Builds the application's actions, accelerators and menu model from the
// menu table.
void installMenus(GtkApplication* app, Application& a);

}  // namespace velmora::gtk
