/*
 * Converts between bytes and padded Base64 text, and checks text without keeping the result. The
 * decoding paths share one shape: the length must be a multiple of four, paddingOf() counts the
 * closing signs, the groups before a padded last one go through in bulk, and decodeLast() takes
 * that last one. A letter outside the alphabet maps to -1 in the table, and its sign bit is what
 * rejects the text.
 */
#include "bridge/Base64.hpp"

#include <algorithm>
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

// Looks at the last two characters only. For "A===" it says 2, and decodeLast() then rejects the
// first "=" as a letter.
size_t paddingOf(std::string_view text) {
  if (text.empty() || text.back() != '=') return 0;
  return text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
}

// `count` letters (a multiple of four, no padding) into count / 4 * 3 bytes.
bool decodeGroups(const unsigned char* from, size_t count, char* to) {
  for (size_t i = 0; i < count; i += 4, to += 3) {
    const int a = table[from[i]], b = table[from[i + 1]], c = table[from[i + 2]], d = table[from[i + 3]];
    if ((a | b | c | d) < 0) return false;
    // Four 6-bit values make 24 bits: "TWFu" is 19, 22, 5 and 46, which give 0x4D616E, the bytes
    // of "Man".
    const unsigned value = unsigned(a) << 18 | unsigned(b) << 12 | unsigned(c) << 6 | unsigned(d);
    to[0] = char(value >> 16);
    to[1] = char(value >> 8);
    to[2] = char(value);
  }
  return true;
}

// The last group: its "=" stand for nothing, and nothing but them may.
bool decodeLast(const unsigned char* last, size_t padding, char* to) {
  // "TQ==" gives 19, 16, 0 and 0, so the value is 0x4D0000 and only the first byte, "M", is
  // written.
  unsigned value = 0;
  for (size_t j = 0; j < 4; ++j) {
    const int v = j >= 4 - padding ? 0 : table[last[j]];
    if (v < 0) return false;
    value = value << 6 | unsigned(v);
  }
  to[0] = char(value >> 16);
  if (padding == 1) to[1] = char(value >> 8);
  return true;
}

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  const size_t padding = paddingOf(text);
  // Written in place into a string of the final size: local copies reach
  // tens of megabytes, where growing byte by byte is most of the cost.
  std::string out(text.size() / 4 * 3 - padding, '\0');
  const auto* from = reinterpret_cast<const unsigned char*>(text.data());
  const size_t whole = padding ? text.size() - 4 : text.size();
  if (!decodeGroups(from, whole, out.data())) return std::nullopt;
  if (padding && !decodeLast(from + whole, padding, out.data() + whole / 4 * 3)) return std::nullopt;
  return out;
}

std::string encodeBase64(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Filled with "=" so that the places the loop skips are already the padding: 4 bytes make 8
  // letters, the last two left as "=".
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
  char* to = out.data();
  for (size_t i = 0; i < bytes.size(); i += 3, to += 4) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    const unsigned value =
        unsigned(from[i]) << 16 | (n > 1 ? unsigned(from[i + 1]) << 8 : 0) | (n > 2 ? from[i + 2] : 0);
    to[0] = alphabet[value >> 18 & 63];
    to[1] = alphabet[value >> 12 & 63];
    if (n > 1) to[2] = alphabet[value >> 6 & 63];
    if (n > 2) to[3] = alphabet[value & 63];
  }
  return out;
}

bool isBase64(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  const size_t padding = paddingOf(text);
  const auto* from = reinterpret_cast<const unsigned char*>(text.data());
  const size_t whole = padding ? text.size() - 4 : text.size();
  int any = 0;
  // No early exit: a single -1 keeps the sign bit set in the union to the end.
  for (size_t i = 0; i < whole; ++i) any |= table[from[i]];
  char last[3];
  return any >= 0 && (!padding || decodeLast(from + whole, padding, last));
}

bool decodeBase64(std::string_view text, const std::function<bool(std::string_view piece)>& put) {
  if (text.size() % 4 != 0) return false;
  const size_t padding = paddingOf(text);
  const auto* from = reinterpret_cast<const unsigned char*>(text.data());
  const size_t whole = padding ? text.size() - 4 : text.size();
  constexpr size_t letters = 256 * 1024;  // a multiple of four
  // Reused for each piece, so `put` must be done with its view when it returns. A full piece is
  // 262144 letters, or 196608 bytes; empty text succeeds without calling `put`.
  std::string buffer(std::min(whole, letters) / 4 * 3, '\0');
  for (size_t i = 0; i < whole; i += letters) {
    const size_t n = std::min(letters, whole - i);
    if (!decodeGroups(from + i, n, buffer.data()) || !put({buffer.data(), n / 4 * 3})) return false;
  }
  char last[3];
  if (padding && (!decodeLast(from + whole, padding, last) || !put({last, 3 - padding}))) return false;
  return true;
}

}  // namespace velmora
