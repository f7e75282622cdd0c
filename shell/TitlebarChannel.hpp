#pragma once
// The title bar channel: who may set the flag that lets a press in the band
// move the window. The web process extension carries each post with the
// sender's document URL, its security origin and whether it is the main
// frame's, and sends only "true", "false" or "null" (anything else posted):
// what a page posts is never carried whole, so a foreign frame's flood costs
// the UI process no more than its refusal.
#include <optional>
#include <string_view>

#include "bridge/Server.hpp"
#include "platform/Defaults.hpp"

namespace velmora::TitlebarChannel {

struct Message {
  Server::Sender sender;
  bool mainFrame = false;
  std::string_view body;  // JSON text
};

// The flag's new value, or nothing when the message is dropped: a body longer
// than a Boolean's text (looked at no further), or a sender other than the
// origin's own main-frame document. From that document, a body that is not a
// Boolean clears the flag.
std::optional<bool> accept(const Message& message, const platform::Defaults& settings);

}  // namespace velmora::TitlebarChannel
