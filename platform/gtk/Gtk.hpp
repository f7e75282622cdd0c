#pragma once
// The GTK 4 / WebKitGTK adapter: turns signals into calls of the core and
// applies its answers.
#include <adwaita.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/Platform.hpp"
#include "platform/Rendering.hpp"
#include "platform/WebView.hpp"
#include "platform/Window.hpp"
#include "app/AppDelegate.hpp"
#include "bridge/Inbox.hpp"
#include "shell/WebShell.hpp"

namespace velmora::gtk {

int run(int argc, char** argv);

std::string executableDir();
// A path of the installed tree, relative to the prefix the binary runs from.
std::string installedPath(const char* relative);
// $XDG_DATA_HOME/velmora, $XDG_CACHE_HOME/velmora, $XDG_STATE_HOME/velmora.
std::string dataDir();
std::string cacheDir();
std::string stateDir();

// Picks the renderers from the machine before GTK draws anything; GSK_RENDERER
// is set here when GTK should not use GL.
platform::Rendering prepareRendering();
// For starting other programs: without what prepareRendering() set (unref it).
GAppLaunchContext* launchContext();

// Settings from the GSettings schema app.velmora.Velmora, found in the build
// tree or where it was installed. Without a schema every key reads unset.
class GSettingsDefaults final : public platform::Defaults {
 public:
  GSettingsDefaults();
  ~GSettingsDefaults() override;
  std::optional<std::string> string(std::string_view key) const override;
  bool boolean(std::string_view key) const override;

 private:
  GSettings* settings_ = nullptr;
};

// One-shot timers on the GLib main loop, in whole seconds.
class GlibTimers final : public platform::Timers {
 public:
  GlibTimers() = default;
  GlibTimers(const GlibTimers&) = delete;
  GlibTimers& operator=(const GlibTimers&) = delete;
  ~GlibTimers() override;
  Id start(int seconds, std::function<void()> fire) override;
  void cancel(Id id) override;

 private:
  struct Pending;
  std::set<guint> live_;
};

// The one web view, built from the shell's configuration.
class GtkWebView final : public platform::WebView {
 public:
  GtkWebView(const WebConfiguration& configuration, const platform::Rendering& rendering);
  ~GtkWebView() override;

  WebKitWebView* widget() const { return view_; }
  // Where title bar messages go; set once the shell exists.
  std::function<void(const nlohmann::json&)> onTitlebarMessage;
  // A bridge message from a frame of the page: who sent it, the body as
  // JSON, and the one reply to make, (ok, text). The body's text stays valid
  // until the reply is made.
  std::function<void(const Server::Sender& sender, std::string_view json,
                     std::function<void(bool ok, const std::string& text)> reply)>
      onBridgeMessage;

  // How the page's loads end, without the steps of the cache-only retry:
  // a finished load with its URL, a failure, the web process gone.
  std::function<void(const std::string& url)> onFinished;
  std::function<void(LoadError error)> onFailed;
  std::function<void()> onTerminated;
  // The page let go after tryClose() (or closed itself).
  std::function<void()> onClosed;

  WebKitNetworkSession* session() const { return session_; }
  // What the navigation policy tells the load tracker and asks of it.
  LoadTracker& loads();

  std::optional<std::string> url() const override;
  void load(const LoadRequest& request) override;
  void reload() override;
  void loadHtml(const std::string& html) override;
  void evaluate(std::string_view script) override;
  void executeEditing(std::string_view command) override;
  void tryClose() override;
  double zoom() const override;
  void setZoom(double zoom) override;

  struct Loading;

 private:
  WebKitWebView* view_ = nullptr;
  WebKitNetworkSession* session_ = nullptr;
  std::unique_ptr<Loading> loading_;
};

// The main window: a hidden title bar (client-side decorations with shadows
// and resize edges, nothing drawn), the web view filling it, the page's
// title bar band moving it, and the window buttons over the page.
class MainWindow final : public platform::Window {
 public:
  MainWindow(GtkApplication* app, GtkWebView& view, WebShell& shell);
  ~MainWindow() override;

  GtkWindow* widget() const;
  AppDelegate* delegate = nullptr;

  bool isVisible() const override;
  void present() override;
  void placeLights() override;
  void minimize() override;
  void close() override;
  void toggleMaximize() override;
  void toggleFullScreen() override;
  void showAbout() override;
  // The application menu as a popover at the top-left corner.
  void popUpMenu() override;
  void showShortcuts() override;

  void saveFrame() const;
  // The menu model popUpMenu() shows; the window holds a reference.
  void setMenu(GMenuModel* menu);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Everything that lives from launch to the end of the process.
struct Application {
  GtkApplication* app = nullptr;
  std::unique_ptr<GtkWebView> view;
  std::unique_ptr<WebShell> shell;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<AppDelegate> delegate;
  std::unique_ptr<Server::Inbox> inbox;
  platform::Rendering rendering;
  // Runs `launch` once what the first window needs to know is in.
  std::function<void(std::function<void()> launch)> beforeLaunch;
  bool launching = false;
  // Saves the window frame and ends the process at once (SIGTERM; Quit
  // asks the page first, through the delegate).
  void quit();
};

// Makes the shell the web view's navigation, download and panel delegate,
// and tells it when the network comes back.
void connectShell(Application& a);
// Undoes what connectShell() left behind it: the network listener and the
// views standing in for windows the page opened.
void releaseShell();
// Answers every open page panel as cancelled (the window is going away).
void closePanels();

// Builds the application's actions, accelerators and menu model from the
// menu table.
void installMenus(GtkApplication* app, Application& a);

}  // namespace velmora::gtk
