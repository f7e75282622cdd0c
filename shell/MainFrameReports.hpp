#pragma once
// Which navigation action is the main frame's. The engine's action names no
// frame; the web process extension says, just before the engine asks, where
// the main frame's own document is about to navigate (a link, a form, a
// script). Only the one action right after such a report can be it.
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class MainFrameReports {
 public:
  // The main frame's document starts a navigation to `url`.
  void reported(std::string url) { pending_ = std::move(url); }

  // A navigation action for `url` is being decided: whether it is the one
  // reported. Every action but a redirect's ends the report, whatever it
  // answers: a report the page's navigation never followed up counts for
  // nothing later.
  bool isMainFrame(std::string_view url, bool isRedirect);

 private:
  std::optional<std::string> pending_;
};

}  // namespace velmora
