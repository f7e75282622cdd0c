#include "app/AppDelegate.hpp"

#include "shell/Scripts.hpp"

namespace velmora {

void AppDelegate::didFinishLaunching() {
  shell.loadStart(CachePolicy::UseProtocol);
  window.present();
}

bool AppDelegate::shouldHandleReopen() {
  if (!window.isVisible()) window.present();
  return true;
}

void AppDelegate::windowWillEnterFullScreen() { shell.webView.evaluate(Scripts::enterFullScreen); }

void AppDelegate::windowDidExitFullScreen() { shell.webView.evaluate(Scripts::leaveFullScreen); }

platform::Overrides takeOverrides(std::vector<std::string>& args) {
  platform::Overrides o;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (i > 0 && a.rfind("--origin=", 0) == 0) {
      o.origin = a.substr(9);
    } else if (i > 0 && a == "--origin" && i + 1 < args.size()) {
      o.origin = args[++i];
    } else if (i > 0 && a == "--inspectable") {
      o.inspectable = true;
    } else {
      rest.push_back(a);
    }
  }
  args = std::move(rest);
  return o;
}

}  // namespace velmora
