/*
 * Follows a window opened without an address to its single end. Blank navigations load; the first
 * other address, a timeout or a close drops it.
 */
#include "shell/StandIn.hpp"

#include "shell/Navigation.hpp"

namespace velmora {
namespace {

bool blank(std::optional<std::string_view> url) { return !url || url->empty() || *url == "about:blank"; }

}  // namespace

std::optional<StandIn> StandIn::forRequest(std::optional<std::string_view> url, bool userGesture) {
  if (!blank(url)) return std::nullopt;
  return StandIn(userGesture);
}

StandIn::Answer StandIn::navigation(std::optional<std::string_view> url) {
  // After the drop each event gets the empty Answer, which loads, opens and drops nothing, so a
  // late timeout or close can't act twice.
  if (dropped_) return {};
  if (blank(url)) return {true, std::nullopt, false};
  return drop(Navigation::newWindow(url, userGesture_));
}

StandIn::Answer StandIn::timedOut() { return dropped_ ? Answer{} : drop(); }

StandIn::Answer StandIn::closed() { return dropped_ ? Answer{} : drop(); }

StandIn::Answer StandIn::drop(std::optional<std::string> open) {
  dropped_ = true;
  return {false, std::move(open), true};
}

}  // namespace velmora
