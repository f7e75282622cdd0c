#include "shell/Navigation.hpp"

#include "bridge/Server.hpp"

namespace velmora::Navigation {
namespace {

bool inPlaceScheme(const Url& url) {
  const std::string& s = url.scheme();
  return s == "blob" || s == "data" || s == "about";
}

bool webScheme(const Url& url) { return url.scheme() == "http" || url.scheme() == "https"; }

bool opensExternallyAsOwnPage(const Url& url) { return url.path() == "/" || url.path() == "/privacy"; }

Verdict allow() { return {Decision::Allow, std::nullopt}; }
Verdict openInstead(const std::string& url) { return {Decision::Cancel, url}; }

}  // namespace

Verdict decideAction(const Action& action) {
  if (action.shouldDownload) return {Decision::Download, std::nullopt};
  if (!action.url) return allow();
  const auto url = Url::parse(*action.url);
  if (!url) return allow();  // nothing the engine can load either
  if (inPlaceScheme(*url)) return allow();
  const bool ours = Server::isOurs(*url);
  switch (action.frame) {
    case Frame::None:
      return ours ? allow() : openInstead(url->text());
    case Frame::Sub:
      return allow();
    case Frame::Main:
      if (ours) return opensExternallyAsOwnPage(*url) ? openInstead(url->text()) : allow();
      return openInstead(url->text());
    case Frame::Unknown:
      // Web pages wait for their response, where the frame is known.
      if (webScheme(*url)) return allow();
      if (action.userGesture) return openInstead(url->text());
      return {Decision::Cancel, std::nullopt};
  }
  return allow();
}

Verdict decideResponse(const Response& response) {
  if (response.mainFrame) {
    if (auto url = Url::parse(response.url); url && !inPlaceScheme(*url)) {
      if (!Server::isOurs(*url) || opensExternallyAsOwnPage(*url)) return openInstead(url->text());
    }
  }
  if (!response.canShowMimeType) return {Decision::Download, std::nullopt};
  return allow();
}

std::optional<std::string> newWindow(std::optional<std::string_view> url) {
  if (!url) return std::nullopt;
  auto parsed = Url::parse(*url);
  if (parsed && webScheme(*parsed)) return parsed->text();
  return std::nullopt;
}

}  // namespace velmora::Navigation
