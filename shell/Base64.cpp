#include "shell/Base64.hpp"

#include <array>

namespace velmora {
namespace {

constexpr std::array<signed char, 256> table = [] {
  std::array<signed char, 256> t{};
  t.fill(-1);
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
  return t;
}();

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    unsigned value = 0;
    for (size_t j = 0; j < 4; ++j) {
      const unsigned char c = static_cast<unsigned char>(text[i + j]);
      if (last && j >= 4 - padding) {
        value <<= 6;  // the "=" of the padding
        continue;
      }
      const int v = table[c];
      if (v < 0) return std::nullopt;
      value = (value << 6) | unsigned(v);
    }
    out.push_back(char((value >> 16) & 0xFF));
    if (!last || padding < 2) out.push_back(char((value >> 8) & 0xFF));
    if (!last || padding < 1) out.push_back(char(value & 0xFF));
  }
  return out;
}

}  // namespace velmora
