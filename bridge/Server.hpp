#pragma once
// The page origin, the bridge script and the bridge message dispatch.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "bridge/Attachments.hpp"
#include "bridge/Url.hpp"
#include "platform/Defaults.hpp"
#include "vault/Biometric.hpp"

namespace velmora::Server {

inline constexpr std::string_view builtInOrigin = "https://velmora.app";

// The origin in force: the "origin" setting when it is an http or https URL
// with a host, the built-in origin otherwise (the page cannot be served from
// anything else). Read afresh at every call, and normalised (Url::normalised):
// "http://LOCALHOST:80" is "http://localhost".
Url origin(const platform::Defaults& settings);

// What to tell the user about an "origin" setting that is not used: one line
// naming the value and the origin used instead; nothing when it is used or
// not set (empty).
std::optional<std::string> originProblem(const platform::Defaults& settings);

// The origin with the path component "app".
Url startUrl(const platform::Defaults& settings);

// Whether the URL belongs to the origin: host (the URL's as parsed, no case
// folding) and explicit port are compared with the normalised origin's;
// under an https origin an http URL does not belong (schemes are lower-cased
// by parsing). Nothing else is compared.
bool isOurs(const Url& url, const platform::Defaults& settings);
bool isOurs(std::string_view url, const platform::Defaults& settings);

// The bridge script injected at document start into every main-frame
// document; `biometry` is the vault's kind when the script is made.
std::string shim(std::string_view platform, const std::optional<std::string>& biometry);

// A reply is one value (none, a Boolean or a string) or one error string.
using ReplyValue = std::variant<std::monostate, bool, std::string>;
using ReplyFunction = std::function<void(ReplyValue value, std::optional<std::string> error)>;
// Carries out a reveal message and tells `done` once, on the main loop,
// whether it was well formed; the message stays valid until then.
using RevealFunction = std::function<void(const nlohmann::json& message, std::function<void(bool)> done)>;

inline constexpr std::string_view refused = "refused";
inline constexpr std::string_view unsupported = "unsupported";
inline constexpr std::string_view unknownAction = "unknown action";

// What the dispatcher works with: the settings that say the origin, the
// passwords, and the writer of local copies (none: "reveal" is unsupported).
struct Context {
  const platform::Defaults& settings;
  Biometric::Vault& vault;
  RevealFunction reveal;
};

// Answers one bridge message; `reply` is called exactly once.
void handle(const nlohmann::json& body, const std::optional<Url>& from, const Context& context,
            ReplyFunction reply);

// What travels back to the web process: (true, JSON of the value or "" for
// no value) or (false, error string).
struct WireReply {
  bool ok;
  std::string text;
  bool operator==(const WireReply&) const = default;
};
WireReply encode(const ReplyValue& value, const std::optional<std::string>& error);

// Who posted a bridge message, as the web process saw it: the sending
// document's URL and its security origin as the engine serializes it
// (window.origin: "scheme://host[:port]", or "null" when opaque).
struct Sender {
  std::string url;
  std::string origin;
};

// Whether a security origin is the page origin's own: same scheme, host and
// port (a scheme's default port filled in), and not opaque. A document of the
// origin's host in a sandbox, or served with a sandboxing policy, is not.
bool isOriginOf(std::string_view securityOrigin, const platform::Defaults& settings);

// Whether a message from this sender is handled at all: its document's URL
// belongs to the origin and its security origin is the origin's own. Decided
// before the body is read, so a refusal costs no parsing.
bool trusts(const Sender& sender, const platform::Defaults& settings);

// A message as the web process hands it over: the sender and the body as
// JSON text.
void receive(const Sender& sender, std::string_view json, const Context& context,
             std::function<void(WireReply)> reply);

// The two halves of receive(): the body's text read (on any thread; text
// that is not JSON reads as a discarded value, refused like any non-object),
// then answered.
nlohmann::json parse(std::string_view json);
// The same with the message's long strings put back in their places; a
// placeholder that names none, or attachments that cannot be read, make the
// whole text read as a discarded value.
nlohmann::json parse(std::string_view json, Attachments& attachments);
void respond(const Sender& sender, const nlohmann::json& body, const Context& context,
             std::function<void(WireReply)> reply);
// The refusal a sender that is not trusted gets.
WireReply refusal();

}  // namespace velmora::Server
