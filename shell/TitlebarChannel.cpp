#include "shell/TitlebarChannel.hpp"

namespace velmora::TitlebarChannel {

std::optional<bool> accept(const Message& message, const platform::Defaults& settings) {
  constexpr std::string_view longest = "false";
  // Before anything else: no Boolean is longer, and the text is never parsed.
  if (message.body.size() > longest.size()) return std::nullopt;
  // A subframe of the origin's own is no more the page's title bar than a foreign one.
  if (!message.mainFrame || !Server::trusts(message.sender, settings)) return std::nullopt;
  // "false", and whatever else is not a Boolean, clears it.
  return message.body == "true";
}

std::optional<std::optional<ButtonColours::Colour>> band(const Message& message,
                                                         const platform::Defaults& settings) {
  constexpr std::string_view form = "#rrggbbaa";
  // Before anything else, as for the flag: one length only.
  if (message.body.size() != form.size() || message.body[0] != '#') return std::nullopt;
  if (!message.mainFrame || !Server::trusts(message.sender, settings)) return std::nullopt;
  return ButtonColours::parse(message.body);
}

}  // namespace velmora::TitlebarChannel
