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

  // What the view reports: to one listener, set once the shell's parts exist (nothing reaches
  // them before launch returns to the main loop); nothing is told while there is none.
  class Listener {
   public:
    virtual ~Listener() = default;
    // A title bar message as the web process extension carries it.
    virtual void titlebarMessage(const TitlebarChannel::Message& message) = 0;
    // A bridge message from a frame of the page: who sent it, the body as JSON, its long strings,
    // and the one reply to make, (ok, text). The body's text stays valid until the reply is made.
    virtual void bridgeMessage(const Server::Sender& sender, std::string_view json,
                               Server::Attachments attachments,
                               std::function<void(bool ok, const std::string& text)> reply) = 0;
    // How the page's loads end, without the steps of the cache-only retry: a finished load with
    // its URL, a failure, the web process gone.
    virtual void finished(const std::string& url) = 0;
    virtual void failed(LoadError error) = 0;
    virtual void terminated() = 0;
    // One of the page's own main-frame loads failed at `url`: true when that is dealt with and
    // the failure rules are to hear nothing of it.
    virtual bool pageLoadFailed(const std::string& url) = 0;
    // The main frame's document starts a navigation to `url` (the web process extension's
    // report, just before the engine asks about it).
    virtual void mainFrameNavigation(const std::string& url) = 0;
    // The page let go after tryClose() (or closed itself).
    virtual void closed() = 0;
    // Before the page is asked whether it may go: a page waiting on one of its dialogs could
    // not answer.
    virtual void beforeTryClose() = 0;
  };
  void setListener(Listener* listener) { listener_ = listener; }
  Listener* listener() const { return listener_; }

  // Takes in every title bar report the page has made so far: before a press is decided.
  void readTitlebarReports() { titlebarLines_.drain(); }
  void takeTitlebarLine(int fd) { titlebarLines_.take(fd); }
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
  Listener* listener_ = nullptr;
  TitlebarLines titlebarLines_{[this](const TitlebarWire::Report& r) {
    if (listener_) listener_->titlebarMessage({Server::Sender{r.url, r.origin}, r.mainFrame, r.body});
  }};
  Connections signals_;
  unsigned ownBlankLoads_ = 0;
};

}  // namespace velmora::gtk
