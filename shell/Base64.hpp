#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// RFC 4648 Base64 with the standard alphabet and padding. Anything else (a
// line break, a space, a URL-safe letter, a missing or misplaced "=")
// rejects the whole text.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace velmora
