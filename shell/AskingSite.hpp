#pragma once
// Which site a page's alert, confirm or prompt names. The engine's dialog
// names no frame, so the web process extension tells which document is inside
// the call when the engine asks; a document it cannot tell of is named by no
// site, never by the origin's.
#include <optional>
#include <string>
#include <vector>

#include "bridge/Server.hpp"
#include "platform/Defaults.hpp"
#include "shell/Panels.hpp"

namespace velmora::AskingSite {

// The documents inside alert, confirm or prompt now, in the order the web
// process reports them (entered, left).
class Callers {
 public:
  void entered(Server::Sender sender) { inside_.push_back(std::move(sender)); }
  void left() {
    if (!inside_.empty()) inside_.pop_back();
  }
  // The one document inside a call; none when nobody is, or when calls
  // nest: page script ran inside one, and either may be asking.
  std::optional<Server::Sender> asking() const;

 private:
  std::vector<Server::Sender> inside_;
};

// The site the dialog of `asking` names, by its security origin: the
// origin's host (its port when not the scheme's own) for a document of the
// origin's own; another site's host and port for its documents, with the
// scheme where that would read as the origin's name (plain http under an
// https origin); nothing for no document, an opaque origin ("null": a
// sandbox, a data: page), or one that is neither http nor https.
std::string siteOf(const std::optional<Server::Sender>& asking, const platform::Defaults& settings);

// The site a dialog of `kind` names: for alert, confirm and prompt that of
// the one document inside the call; for "leave this page?", which the engine
// asks of the main frame's page, that page's (Panels::siteOf()).
std::string siteOf(Panels::Kind kind, const Callers& callers, std::optional<std::string_view> pageUrl,
                   const platform::Defaults& settings);

}  // namespace velmora::AskingSite
