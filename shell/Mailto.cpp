#include "shell/Mailto.hpp"

#include <glib.h>

#include <array>

namespace velmora::Mailto {
namespace {

constexpr std::array<std::string_view, 5> composing{"to", "cc", "bcc", "subject", "body"};

int hex(char c) { return g_ascii_xdigit_value(c); }

// The name as the mail program reads it; empty when it cannot be one.
std::string decodedName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '%' && i + 2 < name.size() && hex(name[i + 1]) >= 0 && hex(name[i + 2]) >= 0) {
      c = char(hex(name[i + 1]) * 16 + hex(name[i + 2]));
      i += 2;
    }
    if (c == '\0') return {};
    out += g_ascii_tolower(c);
  }
  return out;
}

// Characters a field's value keeps as they are: RFC 3986's unreserved ones,
// and those of RFC 6068's qchar that no mail program reads as a separator.
bool keptAsWritten(unsigned char c) {
  return g_ascii_isalnum(c) || std::string_view("-._~!$'()*+,:@").find(char(c)) != std::string_view::npos;
}

std::string escaped(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c == '%' && i + 2 < value.size() && hex(value[i + 1]) >= 0 && hex(value[i + 2]) >= 0) {
      out += value.substr(i, 3);  // already escaped
      i += 2;
    } else if (keptAsWritten(c)) {
      out += char(c);
    } else {
      constexpr char digits[] = "0123456789ABCDEF";
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string composingOnly(std::string_view mailto) {
  mailto = mailto.substr(0, mailto.find('#'));
  const size_t question = mailto.find('?');
  // "&", ";" and "=" have no place in an address either.
  std::string out = escaped(mailto.substr(0, question));
  if (question == std::string_view::npos) return out;
  std::string_view fields = mailto.substr(question + 1);
  char separator = '?';
  while (!fields.empty()) {
    const size_t end = fields.find('&');
    const std::string_view field = fields.substr(0, end);
    fields = end == std::string_view::npos ? std::string_view() : fields.substr(end + 1);
    const size_t equals = field.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string name = decodedName(field.substr(0, equals));
    bool kept = false;
    for (std::string_view c : composing) kept = kept || name == c;
    if (!kept) continue;
    out += separator;
    out += name;
    out += '=';
    out += escaped(field.substr(equals + 1));
    separator = '&';
  }
  return out;
}

}  // namespace velmora::Mailto
