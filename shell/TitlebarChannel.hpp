#pragma once
// The title bar channel: who may set the flag that lets a press in the band
// move the window, and tell the colour under the window buttons. The web
// process extension carries each post with the sender's document URL, its
// security origin and whether it is the main frame's, and sends only "true",
// "false", a colour as "#rrggbbaa" or "null" (anything else posted): what a
// page posts is never carried whole, so a foreign frame's flood costs the UI
// process no more than its refusal.
#include <optional>
#include <string_view>

#include "bridge/Server.hpp"
#include "platform/Defaults.hpp"
#include "shell/ButtonColours.hpp"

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

// A report of the colour under the window buttons, from the same document
// alone: nothing when the message is no such report or is dropped (a body
// longer than a colour's text is looked at no further); a report whose
// colour does not parse says that no colour is known.
std::optional<std::optional<ButtonColours::Colour>> band(const Message& message,
                                                         const platform::Defaults& settings);

}  // namespace velmora::TitlebarChannel
