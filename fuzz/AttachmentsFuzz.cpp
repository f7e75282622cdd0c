// Arbitrary JSON texts and attachments: no crash, and whatever is not
// discarded holds only UTF-8 strings and bytes that stand for Base64 which
// decodes back to them.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bridge/Base64.hpp"
#include "bridge/Server.hpp"

using namespace velmora;

namespace {

void check(const nlohmann::json& value) {
  if (value.is_structured()) {
    for (const auto& child : value) check(child);
  } else if (value.is_binary()) {
    const auto& bytes = value.get_binary();
    const auto back = decodeBase64(*Server::stringOf(value));
    if (!back || *back != std::string(bytes.begin(), bytes.end())) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One byte: how many parts (up to 7). Then per part: its kind, its size
  // (a byte; odd kinds claim one byte more than the file holds) and its
  // bytes. The rest is the JSON text.
  size_t at = 0;
  auto next = [&]() -> int { return at < size ? data[at++] : 0; };
  const int parts = next() % 8;
  const int fd = memfd_create("fuzz-attachments", MFD_CLOEXEC);
  if (fd < 0) return 0;
  std::vector<uint64_t> sizes;
  std::string kinds;
  for (int i = 0; i < parts; ++i) {
    const int kind = next();
    size_t n = size_t(next());
    n = std::min(n, size - std::min(size, at));
    if (write(fd, data + at, n) != ssize_t(n)) break;
    at += n;
    kinds += kind % 3 == 0 ? 't' : kind % 3 == 1 ? 'b' : char(kind);
    sizes.push_back(n + (kind & 1 ? 1 : 0) * (kind % 7 == 0));
  }
  Server::Attachments attachments(fd, sizes, kinds);
  const std::string json(reinterpret_cast<const char*>(data) + std::min(at, size), size - std::min(at, size));
  const nlohmann::json body = Server::parse(json, attachments);
  if (body.is_discarded()) return 0;
  check(body);
  // Throws on a string that is not UTF-8.
  (void)body.dump();
  return 0;
}
