#include "shell/WebShell.hpp"

#include "bridge/Server.hpp"
#include "shell/Scripts.hpp"

namespace velmora {

WebConfiguration WebShell::configuration(const platform::Values& values) {
  WebConfiguration c;
  c.userAgentName = values.userAgentName;
  c.userAgentVersion = values.userAgentVersion;
  c.scripts.push_back({Server::shim(values.platform), UserScript::Time::DocumentStart, true});
  c.scripts.push_back({std::string(Scripts::titlebar), UserScript::Time::DocumentEnd, true});
  c.replyChannel = "velmora";
  c.titlebarChannel = "velmoraTitlebar";
  c.underPageColour = backgroundColour;
  c.allowsMagnification = true;
  c.inspectable = platform::defaults().boolean("inspectable");
  return c;
}

void WebShell::loadStart(CachePolicy policy) {
  triedCache = policy == CachePolicy::ReturnCacheDataDontLoad;
  webView.load({Server::startUrl().text(), policy, 60});
}

void WebShell::reload() {
  if (auto current = webView.url(); current && Server::isOurs(*current)) {
    webView.reload();
    return;
  }
  loadStart(CachePolicy::UseProtocol);
}

void WebShell::titlebarMessage(const nlohmann::json& body) {
  overEmptyTitlebar = body.is_boolean() && body.get<bool>();
}

}  // namespace velmora
