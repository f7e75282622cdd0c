#include "bridge/Url.hpp"

#include <cstring>
#include <string_view>

#include <glib.h>

namespace velmora {
namespace {

std::string str(const char* s) { return s ? std::string(s) : std::string(); }

std::optional<int> defaultPort(const std::string& scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
  if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
  std::string owned(text);
  g_autofree char* scheme = nullptr;
  g_autofree char* host = nullptr;
  g_autofree char* path = nullptr;
  int port = -1;
  if (!g_uri_split(owned.c_str(), G_URI_FLAGS_NONE, &scheme, nullptr, &host, &port, &path, nullptr, nullptr,
                   nullptr))
    return std::nullopt;
  Url url;
  url.text_ = std::move(owned);
  url.scheme_ = str(scheme);
  if (host && *host) url.host_ = host;
  if (port >= 0) url.port_ = port;
  url.path_ = str(path);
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
  g_autofree char* scheme = nullptr;
  g_autofree char* user = nullptr;
  g_autofree char* host = nullptr;
  g_autofree char* path = nullptr;
  g_autofree char* query = nullptr;
  g_autofree char* fragment = nullptr;
  int port = -1;
  if (!g_uri_split(text_.c_str(), G_URI_FLAGS_ENCODED, &scheme, &user, &host, &port, &path, &query, &fragment,
                   nullptr))
    return *this;
  // A host written with escapes is decoded by the split: joined again it
  // would be another host, and the next normalising another still.
  if (host && std::string_view(text_).find('%') != std::string_view::npos) {
    g_autofree char* raw = nullptr;
    g_uri_split(text_.c_str(), GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS), nullptr, nullptr, &raw,
                nullptr, nullptr, nullptr, nullptr, nullptr);
    if (raw && std::strchr(raw, '%')) return *this;
  }
  g_autofree char* ascii = host && g_hostname_is_non_ascii(host) ? g_hostname_to_ascii(host) : nullptr;
  g_autofree char* lower = ascii || host ? g_ascii_strdown(ascii ? ascii : host, -1) : nullptr;
  if (port >= 0 && port == defaultPort(str(scheme)).value_or(-1)) port = -1;
  g_autofree char* joined =
      g_uri_join(G_URI_FLAGS_ENCODED, scheme, user, lower, port, path ? path : "", query, fragment);
  auto url = joined ? parse(joined) : std::nullopt;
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
  g_autofree char* host = nullptr;
  g_autofree char* path = nullptr;
  g_uri_split(text_.c_str(), G_URI_FLAGS_ENCODED, nullptr, nullptr, &host, nullptr, &path, nullptr, nullptr,
              nullptr);
  const bool authority = host != nullptr, emptyPath = !path || !*path;
  if ((!head.empty() && head.back() != '/') || (authority && emptyPath)) head += '/';
  head += component;
  if (auto url = parse(head + tail)) return *url;
  return *this;
}

}  // namespace velmora
