// The strict decoder agrees with GLib's decoder on valid input (which GLib's
// own encoder round-trips) and rejects everything else.
#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bridge/Base64.hpp"

namespace {

bool strictlyValid(const std::string& s) {
  if (s.size() % 4) return false;
  size_t pad = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '=') {
      ++pad;
      continue;
    }
    if (pad) return false;  // data after padding
    if (!(g_ascii_isalnum(c) || c == '+' || c == '/')) return false;
  }
  return pad <= 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  const auto decoded = velmora::decodeBase64(in);
  const bool valid = strictlyValid(in);
  if (decoded.has_value() != valid) abort();
  if (decoded) {
    gsize n = 0;
    guchar* reference = g_base64_decode(in.c_str(), &n);
    const bool same = n == decoded->size() && (n == 0 || memcmp(reference, decoded->data(), n) == 0);
    g_free(reference);
    if (!same) abort();
  }
  // Whatever bytes went in, their encoding decodes back to them.
  char* encoded = g_base64_encode(data, size);
  const auto back = velmora::decodeBase64(encoded);
  g_free(encoded);
  if (!back || *back != std::string(reinterpret_cast<const char*>(data), size)) abort();
  return 0;
}
