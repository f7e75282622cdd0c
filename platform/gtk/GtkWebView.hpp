#pragma once
// The one web view.
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/Server.hpp"
#include "platform/Rendering.hpp"
#include "platform/WebView.hpp"
#include "platform/gtk/Signals.hpp"
#include "platform/gtk/TitlebarLines.hpp"
#include "shell/WebShell.hpp"

namespace velmora::gtk {

// The one web view, built from the shell's configuration.
class GtkWebView final : public platform::WebView {
 public:
  GtkWebView(const WebConfiguration& configuration, const platform::Rendering& rendering,
             platform::Timers& timers);
  ~GtkWebView() override;

  WebKitWebView* widget() const { return view_; }
  // Where title bar messages go, as the web process extension carries
  // them; set once the shell exists.
  std::function<void(const TitlebarChannel::Message&)> onTitlebarMessage;
  // Takes in every title bar report the page has made so far: before a press is decided.
  void readTitlebarReports() { titlebarLines_.drain(); }
  void takeTitlebarLine(int fd) { titlebarLines_.take(fd); }
  // A bridge message from a frame of the page: who sent it, the body as
  // JSON, its long strings, and the one reply to make, (ok, text). The
  // body's text stays valid until the reply is made.
  std::function<void(const Server::Sender& sender, std::string_view json, Server::Attachments attachments,
                     std::function<void(bool ok, const std::string& text)> reply)>
      onBridgeMessage;

  // How the page's loads end, without the steps of the cache-only retry:
  // a finished load with its URL, a failure, the web process gone.
  std::function<void(const std::string& url)> onFinished;
  std::function<void(LoadError error)> onFailed;
  std::function<void()> onTerminated;
  // One of the page's own main-frame loads failed at `url`: true when that
  // is dealt with and the failure rules are to hear nothing of it.
  std::function<bool(const std::string& url)> onPageLoadFailed;
  // The main frame's document starts a navigation to `url` (the web process
  // extension's report, just before the engine asks about it).
  std::function<void(const std::string& url)> onMainFrameNavigation;
  // The page let go after tryClose() (or closed itself).
  std::function<void()> onClosed;
  // Runs before the page is asked whether it may go: a page waiting on one
  // of its dialogs could not answer.
  std::function<void()> beforeTryClose;
  // Whether the navigation to an empty document now decided is one of the
  // shell's own (loadHtml()); each is taken once.
  bool takeOwnBlankLoad();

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
  std::string titlebarChannel_;
  TitlebarLines titlebarLines_{[this](const TitlebarWire::Report& r) {
    if (onTitlebarMessage) onTitlebarMessage({Server::Sender{r.url, r.origin}, r.mainFrame, r.body});
  }};
  Connections signals_;
  unsigned ownBlankLoads_ = 0;
};

}  // namespace velmora::gtk
