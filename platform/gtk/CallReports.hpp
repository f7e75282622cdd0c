#pragma once
// The web process extension's reports of which document is inside one of the
// engine's functions (webext/ReportedCalls.cpp): it entered (its URL and
// security origin) or left.
#include <webkit/webkit.h>

#include <functional>

#include "bridge/Server.hpp"

namespace velmora::gtk {

struct Application;

// Whether `message` is the report called `name`; a well-formed one is handed
// on to `entered` or `left`.
bool readCallReport(WebKitUserMessage* message, const char* name,
                    const std::function<void(const Server::Sender&)>& entered,
                    const std::function<void()>& left);

// Keeps `a.dialogCallers` to the reports of alert, confirm and prompt, and of
// beforeunload events.
void connectDialogCallers(Application& a);

}  // namespace velmora::gtk
