#pragma once
// What the core tells the desktop: from the shell, the window buttons' band
// colour and where the start page ended up (kept in the state folder for the
// next run); from the application delegate, the quit and the forgetting of
// the notification answer.
#include <optional>
#include <string>

#include "app/AppDelegate.hpp"
#include "shell/WebShell.hpp"

namespace velmora::gtk {

struct Application;

class ShellReports final : public WebShell::Listener, public AppDelegate::Listener {
 public:
  explicit ShellReports(Application& a) : a_(a) {}

  void bandColourChanged(const std::optional<ButtonColours::Colour>& colour) override;
  void startUrlLoaded(const std::string& url) override;
  void quit() override;
  void forgetNotificationPermission() override;

  // What startUrlLoaded() kept in an earlier run, if anything.
  static std::optional<std::string> savedStartUrl();

 private:
  Application& a_;
};

}  // namespace velmora::gtk
