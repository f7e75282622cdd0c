#pragma once
// What the web view reports, taken to the part of the application that deals
// with it: the shell, the bridge's inbox, the delegate, the navigation rules.
#include "platform/gtk/GtkWebView.hpp"

namespace velmora::gtk {

struct Application;

class ViewReports final : public GtkWebView::Listener {
 public:
  explicit ViewReports(Application& a) : a_(a) {}

  void titlebarMessage(const TitlebarChannel::Message& message) override;
  void bridgeMessage(const Server::Sender& sender, std::string_view json, Server::Attachments attachments,
                     std::function<void(bool ok, const std::string& text)> reply) override;
  void finished(const std::string& url) override;
  void failed(LoadError error) override;
  void terminated() override;
  bool pageLoadFailed(const std::string& url) override;
  void mainFrameNavigation(const std::string& url) override;
  void closed() override;
  void beforeTryClose() override;

 private:
  Application& a_;
};

}  // namespace velmora::gtk
