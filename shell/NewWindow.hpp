#pragma once
// A new window the page asks for (a link with a target, window.open). No
// window is ever made. An own page asked for with GET may be a file the
// application sends for saving ("Download", "Export"), which the browser,
// without the page's session, would answer with a sign-in page: so the shell
// asks for it itself, in a view that is never shown, with the page's
// cookies, and saves it when the response is an attachment. Everything else
// goes to the browser unrequested, as the new-window rule says.
#include <optional>
#include <string>
#include <string_view>

#include "platform/Defaults.hpp"

namespace velmora {

class NewWindow {
 public:
  // A new-window request worth asking for: an own web page, by GET, and not
  // the site's "/" or "/privacy" (which always leave). Nothing otherwise: the
  // new-window rule applies at once, and nothing is requested.
  static std::optional<NewWindow> probe(std::optional<std::string_view> url, std::string_view method,
                                        const platform::Defaults& settings);

  enum class Step { Load, Download, Stop };
  struct Answer {
    Step step;
    std::optional<std::string> openExternally;  // handed to the browser
    bool operator==(const Answer&) const = default;
  };

  // The hidden view's navigation: its own load and each redirect. Own web
  // pages load; anything else is never requested: another site's address
  // goes to the browser instead, any other scheme nowhere.
  Answer navigation(std::string_view url, const platform::Defaults& settings);
  // The response: an attachment is saved, anything else is not shown and
  // the address asked for goes to the browser.
  Answer response(bool attachment);
  // The load failed or timed out before a response: the browser gets the
  // address, as it would have without asking.
  Answer failed();

  // A decision was taken; every later event changes nothing.
  bool settled() const { return settled_; }
  const std::string& url() const { return url_; }

 private:
  explicit NewWindow(std::string url) : url_(std::move(url)) {}
  Answer settle(Step step, std::optional<std::string> open = std::nullopt);

  std::string url_;
  bool settled_ = false;
};

}  // namespace velmora
