#pragma once
// Which site a page's alert, confirm, prompt or "leave this page?" names.
// The engine's dialog names no frame, so the web process extension tells
// which document is inside the call, or unloading, when the engine asks; a
// document it cannot tell of is named by no site, never by the origin's.
#include <optional>
#include <string>
#include <vector>

#include "bridge/Server.hpp"
#include "platform/Defaults.hpp"
#include "shell/Panels.hpp"

namespace velmora::AskingSite {

// The documents inside alert, confirm or prompt now, in the order the web
// process reports them (entered, left), and the document whose beforeunload
// event began last.
class Callers {
 public:
  void entered(Server::Sender sender) { inside_.push_back(std::move(sender)); }
  void left() {
    if (!inside_.empty()) inside_.pop_back();
  }
  void unloading(Server::Sender sender) { unloading_ = std::move(sender); }
  // The document a dialog of `kind` is asked for. For alert, confirm and
  // prompt the one document inside a call; none when nobody is, or when calls
  // nest: page script ran inside one, and either may be asking. For "leave
  // this page?" the document whose beforeunload event began last: the engine
  // asks each frame's in turn and puts the question right after the one that
  // wants it. The report is used up: the next question needs its own.
  std::optional<Server::Sender> asker(Panels::Kind kind);

 private:
  std::vector<Server::Sender> inside_;
  std::optional<Server::Sender> unloading_;
};

// The site the dialog of `asking` names, by its security origin: the
// origin's host (its port when not the scheme's own) for a document of the
// origin's own; another site's host and port for its documents, with the
// scheme where that would read as the origin's name (plain http under an
// https origin); nothing for no document, an opaque origin ("null": a
// sandbox, a data: page), or one that is neither http nor https.
std::string siteOf(const std::optional<Server::Sender>& asking, const platform::Defaults& settings);

}  // namespace velmora::AskingSite
