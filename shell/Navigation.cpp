#include "shell/Navigation.hpp"

#include <glib.h>

#include "bridge/Server.hpp"
#include "shell/Mailto.hpp"

namespace velmora::Navigation {
namespace {

bool inPlaceScheme(const Url& url) {
  const std::string& s = url.scheme();
  return s == "blob" || s == "data" || s == "about";
}

bool webScheme(const Url& url) { return url.scheme() == "http" || url.scheme() == "https"; }

// Schemes whose handler only composes something the user still sends
// themselves. Any other handler (ssh, smb, a custom one) would act at once.
bool composingScheme(const Url& url) {
  const std::string& s = url.scheme();
  return s == "mailto" || s == "tel" || s == "sms";
}

// A blob carries the origin of the document that made it: "blob:<origin>/<id>".
// In the main frame only the origin's own are shown; anything else would put
// another site's page in the window.
bool mainFrameMayShow(const Url& url, const platform::Defaults& settings) {
  if (url.scheme() != "blob") return true;
  const std::string_view inner = std::string_view(url.text()).substr(url.scheme().size() + 1);
  const auto owner = Url::parse(inner);
  return owner && webScheme(*owner) && Server::isOurs(*owner, settings);
}

bool opensExternallyAsOwnPage(const Url& url) { return url.path() == "/" || url.path() == "/privacy"; }

Verdict allow() { return {Decision::Allow, std::nullopt}; }
Verdict cancel() { return {Decision::Cancel, std::nullopt}; }
Verdict openInstead(const std::string& url) { return {Decision::Cancel, url}; }

// A URL that is neither a web page nor shown in place goes to the desktop
// only when it merely composes, and only after the user's click or key: the
// frame that asks may be anyone's.
Verdict handOut(const Url& url, bool userGesture) {
  if (!composingScheme(url) || !userGesture) return cancel();
  // The mail program gets the message to compose, and nothing it would act on by itself.
  return openInstead(url.scheme() == "mailto" ? Mailto::composingOnly(url.text()) : url.text());
}

}  // namespace

// The main frame's rules: it shows only the origin's pages, and not the site's
// own "/" and "/privacy", which the user reads in the browser.
std::optional<std::string> leavesMainFrame(const Url& url, const platform::Defaults& settings) {
  if (!Server::isOurs(url, settings) || opensExternallyAsOwnPage(url)) return url.text();
  return std::nullopt;
}

Verdict decideAction(const Action& action, const platform::Defaults& settings) {
  if (action.shouldDownload) return {Decision::Download, std::nullopt};
  if (!action.url) return allow();
  const auto url = Url::parse(*action.url);
  if (!url) return allow();  // nothing the engine can load either
  // about:srcdoc belongs to an iframe by its nature; any other about: page is empty.
  if (url->scheme() == "about" && url->path() != "srcdoc" && !action.shellLoad) return cancel();
  // Known to be the main frame's: it leaves now, before any request goes out.
  if (action.mainFrame && webScheme(*url)) {
    if (auto leaving = leavesMainFrame(*url, settings)) return openInstead(*leaving);
    return allow();
  }
  // Other web pages and what shows in place wait for their response, where
  // the frame is known.
  if (inPlaceScheme(*url) || webScheme(*url)) return allow();
  return handOut(*url, action.userGesture);
}

Verdict decideResponse(const Response& response, const platform::Defaults& settings) {
  if (response.mainFrame) {
    if (auto url = Url::parse(response.url)) {
      if (!inPlaceScheme(*url)) {
        if (!Server::isOurs(*url, settings)) return openInstead(url->text());
        // A page that moved to "/" stays; "/privacy" that moved on still leaves.
        const auto started = response.redirectedFrom ? Url::parse(*response.redirectedFrom) : std::nullopt;
        const Url& asked = started ? *started : *url;
        if (Server::isOurs(asked, settings) && opensExternallyAsOwnPage(asked))
          return openInstead(asked.text());
      }
      if (!mainFrameMayShow(*url, settings)) return cancel();  // nothing to hand to the browser
    }
    if (response.attachment) return {Decision::Download, std::nullopt};
  }
  if (!response.canShowMimeType) return {Decision::Download, std::nullopt};
  return allow();
}

std::optional<std::string> leavingFailed(std::string_view url, const platform::Defaults& settings) {
  const auto parsed = Url::parse(url);
  if (!parsed || !webScheme(*parsed) || Server::isOurs(*parsed, settings)) return std::nullopt;
  return parsed->text();
}

bool isAttachment(std::optional<std::string_view> header) {
  if (!header) return false;
  std::string_view type = header->substr(0, header->find(';'));
  const auto first = type.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  type = type.substr(first, type.find_last_not_of(" \t") + 1 - first);
  if (type.find('=') != std::string_view::npos) return false;  // a parameter, no type
  constexpr std::string_view shown = "inline";
  return type.size() != shown.size() || g_ascii_strncasecmp(type.data(), shown.data(), shown.size()) != 0;
}

bool ownDownload(std::string_view url, const platform::Defaults& settings) {
  const auto parsed = Url::parse(url);
  if (!parsed) return false;
  if (parsed->scheme() == "blob") return mainFrameMayShow(*parsed, settings);
  return webScheme(*parsed) && Server::isOurs(*parsed, settings);
}

std::optional<std::string> newWindow(std::optional<std::string_view> url, bool userGesture) {
  if (!url) return std::nullopt;
  auto parsed = Url::parse(*url);
  if (!parsed) return std::nullopt;
  if (webScheme(*parsed)) return parsed->text();
  return handOut(*parsed, userGesture).openExternally;
}

}  // namespace velmora::Navigation
