#pragma once
// A window the page opens before it knows where the window goes
// (`const w = window.open(''); ... w.location = url`). The engine needs a view
// to hand the page a window object, so a hidden stand-in answers the request.
// Its first real navigation gets the new-window rule instead of loading, and
// then the stand-in goes. No window is ever shown for it.
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class StandIn {
 public:
  // How long a stand-in waits for the page to point it somewhere.
  static constexpr int waitSeconds = 5;

  // A new-window request: a stand-in only for a window opened without an
  // address (none, "" or about:blank). Every other request keeps the
  // new-window rule at once.
  static std::optional<StandIn> forRequest(std::optional<std::string_view> url, bool userGesture);

  struct Answer {
    bool load = false;                          // let the navigation happen in the stand-in
    std::optional<std::string> openExternally;  // handed to the desktop
    bool drop = false;                          // the stand-in has served its purpose
    bool operator==(const Answer&) const = default;
  };

  // A navigation of the stand-in: its blank first page loads; the first other
  // address goes through the new-window rule with the gesture of the request
  // that opened the window, and never loads here.
  Answer navigation(std::optional<std::string_view> url);
  // The wait ran out, or the page closed the window: nothing to open.
  Answer timedOut();
  Answer closed();

  bool dropped() const { return dropped_; }

 private:
  explicit StandIn(bool userGesture) : userGesture_(userGesture) {}
  Answer drop(std::optional<std::string> open = std::nullopt);

  bool userGesture_;
  bool dropped_ = false;
};

}  // namespace velmora
