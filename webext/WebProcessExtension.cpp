// Web process extension: provides window.webkit.messageHandlers.velmora and .velmoraTitlebar in
// every frame of the page world and forwards each message to the UI process together with the URL
// of the document that owns the handler and that document's security origin. The UI-process
// message signals carry no frame, so this is where the sender's identity comes from; the UI
// process decides whom to trust. It also makes document.domain inert in every document.
//
// Page -> UI:  user message "velmora", parameters (sss): sender document URL, its security origin
//              (as window.origin serializes it, "null" when opaque), message as JSON; or
//              (ssshats) when the message has long strings: the same three with each long string
//              in the JSON as "\u0000" and its index, then the handle of a sealed memfd that
//              holds those strings one after another, their sizes in bytes, and one letter a
//              string for how it is held: "t" its UTF-8, "b" the bytes it is the Base64 of.
//              A body JSON cannot carry (undefined, a cycle, a string with a lone surrogate)
//              goes as "null", which the UI process refuses like any body that is not a dictionary.
// UI -> page:  reply parameters (bs): (true, json) fulfils ("" means undefined),
//              (false, text) rejects with new Error(text).
// Page -> UI:  user message "velmoraTitlebar", no reply, parameters (sssb): sender document URL, its
//              security origin, "true" or "false" for a Boolean posted, the colour for a string
//              "#rrggbbaa" (lower-case hex) and "null" for anything else (never looked at further),
//              and whether the document is the main frame's. Sent so only when the page has no
//              socket for them: user message "velmoraTitlebar-line", parameters (h), once a page,
//              hands the UI process the socket on which the same four go as TitlebarWire frames.
#include <webkit/webkit-web-process-extension.h>

#include "Binding.hpp"
#include "KeyReports.hpp"
#include "NavigationReports.hpp"
#include "ReportedCalls.hpp"
#include "TitlebarReports.hpp"

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize(
    WebKitWebProcessExtension* extension) {
  carryTitlebarReports(extension);
  installBridges();
  watchKeys();
  watchNotificationRequests();
  watchDialogs();
  reportNavigations();
}
