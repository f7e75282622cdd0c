/*
 * Turns the origin that Server::origin draws from the settings into a web link, or into nothing
 * without one.
 */
#include "app/About.hpp"

#include "bridge/Server.hpp"

namespace velmora::About {

std::optional<std::string> website(const platform::Defaults& settings) {
  const Url origin = Server::origin(settings);
  if ((origin.scheme() != "http" && origin.scheme() != "https") || !origin.host()) return std::nullopt;
  return origin.text();
}

}  // namespace velmora::About
