#include "shell/Base64.hpp"

#include <array>

namespace velmora {
namespace {

// Built at compile time. Bytes outside the alphabet map to -1, "=" among them, so padding anywhere
// but at the end fails like a stray letter.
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
  // Written in place into a string of the final size: local copies reach
  // tens of megabytes, where growing byte by byte is most of the cost.
  std::string out(text.size() / 4 * 3 - padding, '\0');
  char* to = out.data();
  const auto* from = reinterpret_cast<const unsigned char*>(text.data());
  const size_t whole = padding ? text.size() - 4 : text.size();
  for (size_t i = 0; i < whole; i += 4, to += 3) {
    const int a = table[from[i]], b = table[from[i + 1]], c = table[from[i + 2]], d = table[from[i + 3]];
    if ((a | b | c | d) < 0) return std::nullopt;
    const unsigned value = unsigned(a) << 18 | unsigned(b) << 12 | unsigned(c) << 6 | unsigned(d);
    to[0] = char(value >> 16);
    to[1] = char(value >> 8);
    to[2] = char(value);
  }
  if (padding) {
    // The last group: its "=" stand for nothing, and nothing but them may.
    const unsigned char* last = from + whole;
    unsigned value = 0;
    for (size_t j = 0; j < 4; ++j) {
      const int v = j >= 4 - padding ? 0 : table[last[j]];
      if (v < 0) return std::nullopt;
      value = value << 6 | unsigned(v);
    }
    to[0] = char(value >> 16);
    if (padding == 1) to[1] = char(value >> 8);
  }
  return out;
}

}  // namespace velmora
