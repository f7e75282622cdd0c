#pragma once
// Whom the shell asks for a user name and password when a server answers
// 401, and what the question says. Only the origin's own main frame is
// asked; every other frame goes on without a credential and shows what the
// server sent with its 401, as browsers do for cross-origin frames.
#include <optional>
#include <string>
#include <string_view>

#include "platform/Defaults.hpp"

namespace velmora::SignIn {

// A server's request for a credential, as the engine reports it. The engine
// names no frame; the protection space's scheme, host and port are what it has.
struct Challenge {
  std::string scheme;
  std::string host;
  int port = 0;  // 0: the scheme's own
  bool forProxy = false;
};

enum class Answer {
  Ask,                // the shell's own dialog, naming the host
  WithoutCredential,  // the load goes on unauthenticated: the server's 401 page shows
};

// `mainFrameLoad`: the address of the main frame's load while it is under
// way (started, not yet committed), nothing otherwise. A challenge is the
// main frame's when it comes while such a load runs, for that load's own
// scheme, host and port, and that load belongs to the origin; anything the
// shell cannot tell apart from another frame's is not asked about.
Answer decide(const Challenge& challenge, const std::optional<std::string>& mainFrameLoad,
              const platform::Defaults& settings);

struct Texts {
  std::string heading;  // names the host, and nothing the server chose
  std::string body;
  std::string user, password;  // the entries' names
  std::string cancel, signIn;  // the buttons
};

Texts textsFor(const Challenge& challenge);

}  // namespace velmora::SignIn
