#include "shell/AskingSite.hpp"

#include <utility>

#include "bridge/Url.hpp"
#include "shell/Notifications.hpp"

namespace velmora::AskingSite {

std::optional<Server::Sender> Callers::asker(Panels::Kind kind) {
  if (kind == Panels::Kind::BeforeUnload) return std::exchange(unloading_, std::nullopt);
  if (inside_.size() != 1) return std::nullopt;
  return inside_.front();
}

std::string siteOf(const std::optional<Server::Sender>& asking, const platform::Defaults& settings) {
  if (!asking) return {};
  if (Server::isOriginOf(asking->origin, settings)) return Notifications::hostShown(settings);
  // An opaque origin serializes as "null", which parses as no URL with a host.
  const auto parsed = Url::parse(asking->origin);
  if (!parsed || !parsed->host() || !(parsed->path().empty() || parsed->path() == "/")) return {};
  const Url origin = parsed->normalised();
  if (origin.scheme() != "http" && origin.scheme() != "https") return {};
  std::string site = *origin.host();
  if (site.find(':') != std::string::npos) site = "[" + site + "]";  // an IPv6 address, as a URL writes it
  if (origin.port()) site += ":" + std::to_string(*origin.port());
  if (site == Notifications::hostShown(settings)) site = origin.scheme() + "://" + site;
  return site;
}

}  // namespace velmora::AskingSite
