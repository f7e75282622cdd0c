// The origin setting and any URL: parsing, the origin test and the start URL
// never crash, the origin is in its one form, and the start page always
// belongs to the origin.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bridge/Server.hpp"
#include "platform/Platform.hpp"

using namespace velmora;

namespace {
struct Defaults final : platform::Defaults {
  std::string origin;
  std::optional<std::string> string(std::string_view key) const override {
    if (key == "origin") return origin;
    return std::nullopt;
  }
  bool boolean(std::string_view) const override { return false; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Defaults defaults;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nl = input.find('\n');
  defaults.origin = input.substr(0, nl);
  const std::string other = nl == std::string::npos ? std::string() : input.substr(nl + 1);

  const Url origin = Server::origin(defaults);
  if (origin.normalised().text() != origin.text()) abort();  // one way of writing it
  if (!Server::isOurs(origin, defaults)) abort();
  if (!Server::isOurs(Server::startUrl(defaults), defaults)) abort();
  if (auto url = Url::parse(other)) {
    const bool ours = Server::isOurs(*url, defaults);
    const bool downgrade = origin.scheme() == "https" && url->scheme() == "http";
    if (ours != (url->host() == origin.host() && url->port() == origin.port() && !downgrade)) abort();
    (void)url->appendingPathComponent("app");
  }
  return 0;
}
