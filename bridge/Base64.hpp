#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// RFC 4648 Base64 with the standard alphabet and padding. Anything else (a
// line break, a space, a URL-safe letter, a missing or misplaced "=")
// rejects the whole text.
std::optional<std::string> decodeBase64(std::string_view text);

// The text decodeBase64() turns into these bytes.
std::string encodeBase64(std::string_view bytes);

// Whether decodeBase64() would take the text; a scan, nothing decoded.
bool isBase64(std::string_view text);

// The same decoding handed on in pieces of at most a few hundred kilobytes,
// for texts too large to hold twice. False when the text is not Base64 (what
// was handed on before that point is of no use then) or `put` said false.
bool decodeBase64(std::string_view text, const std::function<bool(std::string_view piece)>& put);

}  // namespace velmora
