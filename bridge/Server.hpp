#pragma once
// The page origin, the bridge script and the bridge message dispatch.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "bridge/Url.hpp"

namespace velmora::Server {

inline constexpr std::string_view builtInOrigin = "https://velmora.app";

// The origin in force: the "origin" setting when it parses as a URL, the
// built-in origin otherwise. Read afresh at every call.
Url origin();

// The origin with the path component "app".
Url startUrl();

// Whether the URL belongs to the origin: host (as parsed, no case folding)
// and explicit port are compared; under an https origin an http URL does not
// belong (schemes are lower-cased by parsing). Nothing else is compared.
bool isOurs(const Url& url);
bool isOurs(std::string_view url);

// The bridge script injected at document start into every main-frame document.
std::string shim(std::string_view platform);

// A reply is one value (none, a Boolean or a string) or one error string.
using ReplyValue = std::variant<std::monostate, bool, std::string>;
using ReplyFunction = std::function<void(ReplyValue value, std::optional<std::string> error)>;
using RevealFunction = std::function<bool(const nlohmann::json& message)>;

inline constexpr std::string_view refused = "refused";
inline constexpr std::string_view unsupported = "unsupported";
inline constexpr std::string_view unknownAction = "unknown action";

// Answers one bridge message; `reply` is called exactly once.
void handle(const nlohmann::json& body, const std::optional<Url>& from, const RevealFunction& reveal,
            ReplyFunction reply);

// What travels back to the web process: (true, JSON of the value or "" for
// no value) or (false, error string).
struct WireReply {
  bool ok;
  std::string text;
  bool operator==(const WireReply&) const = default;
};
WireReply encode(const ReplyValue& value, const std::optional<std::string>& error);

// A message as the web process hands it over: the sending document's URL
// and the body as JSON text.
void receive(std::string_view sender, std::string_view json, const RevealFunction& reveal,
             std::function<void(WireReply)> reply);

// The two halves of receive(): the body's text read (on any thread; text
// that is not JSON reads as a discarded value, refused like any non-object),
// then answered.
nlohmann::json parse(std::string_view json);
void respond(std::string_view sender, const nlohmann::json& body, const RevealFunction& reveal,
             std::function<void(WireReply)> reply);

}  // namespace velmora::Server
