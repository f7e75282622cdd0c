#include "bridge/Url.hpp"

#include <cstring>
#include <string_view>

#include <glib.h>

#include <memory>

namespace velmora {
namespace {

struct GFreeDeleter {
  void operator()(char* p) const { g_free(p); }
};
using GStr = std::unique_ptr<char, GFreeDeleter>;

std::string str(const GStr& s) { return s ? std::string(s.get()) : std::string(); }

std::optional<int> defaultPort(const std::string& scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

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

std::optional<int> Url::effectivePort() const { return port_ ? port_ : defaultPort(scheme_); }

Url Url::normalised() const {
  // One step can leave something for the next (an escaped scheme is decoded
  // only when it is joined again): steps until the text stays as it is.
  Url url = normalisedOnce();
  for (int step = 0; step < 4; ++step) {
    Url again = url.normalisedOnce();
    if (again.text() == url.text()) break;
    url = std::move(again);
  }
  return url;
}

Url Url::normalisedOnce() const {
  char *scheme = nullptr, *user = nullptr, *host = nullptr, *path = nullptr, *query = nullptr, *fragment = nullptr;
  int port = -1;
  if (!g_uri_split(text_.c_str(), G_URI_FLAGS_ENCODED, &scheme, &user, &host, &port, &path, &query, &fragment,
                   nullptr))
    return *this;
  GStr s(scheme), u(user), h(host), p(path), q(query), f(fragment);
  // A host written with escapes is decoded by the split: joined again it
  // would be another host, and the next normalising another still.
  if (h && std::string_view(text_).find('%') != std::string_view::npos) {
    char* raw = nullptr;
    g_uri_split(text_.c_str(), GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS), nullptr, nullptr, &raw, nullptr,
                nullptr, nullptr, nullptr, nullptr);
    const bool escaped = raw && std::strchr(raw, '%');
    g_free(raw);
    if (escaped) return *this;
  }
  GStr ascii(h && g_hostname_is_non_ascii(h.get()) ? g_hostname_to_ascii(h.get()) : nullptr);
  GStr lower(ascii || h ? g_ascii_strdown(ascii ? ascii.get() : h.get(), -1) : nullptr);
  if (port >= 0 && port == defaultPort(str(s)).value_or(-1)) port = -1;
  GStr joined(g_uri_join(G_URI_FLAGS_ENCODED, s.get(), u.get(), lower.get(), port, p ? p.get() : "", q.get(),
                         f.get()));
  auto url = joined ? parse(joined.get()) : std::nullopt;
  return url ? *url : *this;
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
