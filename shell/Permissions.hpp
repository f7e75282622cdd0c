#pragma once
// What the shell answers each permission request of the engine. The answer
// depends on the kind of request and on whose document asked.
#include <string_view>

namespace velmora::Permissions {

// Every kind of request the engine raises; Other for any it may add later.
enum class Kind {
  Geolocation,
  Notification,
  UserMedia,  // camera, microphone, screen sharing
  PointerLock,
  DeviceInfo,  // the names of cameras and microphones
  MediaKeySystem,
  WebsiteDataAccess,  // storage access of an embedded site
  Clipboard,          // a script reading what was copied
  Other,
};

// Who asked: a document of the page origin, one of any other, or one the
// engine does not name (it names none for most kinds).
enum class Sender { Origin, Other, Unknown };

enum class Decision {
  Allow,
  Deny,
  Engine,  // left to the engine, as without a handler
};

// Unknown senders are answered as others: only a document known to be the
// origin's gets more than a refusal.
Decision decide(Kind kind, Sender sender);

// The name of a kind, for the log.
std::string_view nameOf(Kind kind);

}  // namespace velmora::Permissions
