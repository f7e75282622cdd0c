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

Url Url::appendingPathComponent(std::string_view component) const {
  // Rebuild from the encoded parts so nothing the caller wrote is re-escaped.
  char *scheme = nullptr, *userinfo = nullptr, *host = nullptr, *path = nullptr, *query = nullptr,
       *fragment = nullptr;
  int port = -1;
  g_uri_split(text_.c_str(), G_URI_FLAGS_ENCODED, &scheme, &userinfo, &host, &port, &path, &query, &fragment,
              nullptr);
  GStr s(scheme), u(userinfo), h(host), p(path), q(query), f(fragment);
  std::string newPath = str(p);
  if (newPath.empty() && h)
    newPath = "/";
  else if (!newPath.empty() && newPath.back() != '/')
    newPath += '/';
  newPath += component;
  GStr joined(g_uri_join(G_URI_FLAGS_ENCODED, s.get(), u.get(), h.get(), port, newPath.c_str(), q.get(), f.get()));
  if (auto url = parse(joined.get())) return *url;
  return *this;
}

}  // namespace velmora
