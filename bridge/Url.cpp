#include "bridge/Url.hpp"

#include <glib.h>

#include <memory>

namespace velmora {
namespace {

struct GFreeDeleter {
  void operator()(char* p) const { g_free(p); }
};
using GStr = std::unique_ptr<char, GFreeDeleter>;

std::string str(const GStr& s) { return s ? std::string(s.get()) : std::string(); }

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
  if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
  std::string owned(text);
  char *scheme = nullptr, *host = nullptr, *path = nullptr;
  int port = -1;
  if (!g_uri_split(owned.c_str(), G_URI_FLAGS_NONE, &scheme, nullptr, &host, &port, &path, nullptr, nullptr,
                   nullptr))
    return std::nullopt;
  GStr s(scheme), h(host), p(path);
  Url url;
  url.text_ = std::move(owned);
  url.scheme_ = str(s);
  if (h && *h.get()) url.host_ = str(h);
  if (port >= 0) url.port_ = port;
  url.path_ = str(p);
  return url;
}

std::optional<int> Url::effectivePort() const {
  if (port_) return port_;
  if (scheme_ == "http" || scheme_ == "ws") return 80;
  if (scheme_ == "https" || scheme_ == "wss") return 443;
  return std::nullopt;
}

Url Url::appendingPathComponent(std::string_view component) const {
  // Spliced into the text as written: splitting and joining again would
  // decode and re-encode, and could make another URL of it.
  const size_t end = text_.find_first_of("?#");
  std::string head = text_.substr(0, end);
  const std::string tail = end == std::string::npos ? std::string() : text_.substr(end);
  // With an authority ("//host", even an empty one) the path must begin
  // with "/", or the component would become the host.
  char* host = nullptr;
  char* path = nullptr;
  g_uri_split(text_.c_str(), G_URI_FLAGS_ENCODED, nullptr, nullptr, &host, nullptr, &path, nullptr, nullptr,
              nullptr);
  const bool authority = host != nullptr, emptyPath = !path || !*path;
  g_free(host);
  g_free(path);
  if ((!head.empty() && head.back() != '/') || (authority && emptyPath)) head += '/';
  head += component;
  if (auto url = parse(head + tail)) return *url;
  return *this;
}

}  // namespace velmora
