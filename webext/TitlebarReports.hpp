#pragma once
// The title bar's reports travel on a socket of their own, handed to the UI
// process once per page, which the shell reads before it decides a press:
// the engine's messages reach the UI process's main loop behind its input.
#include <webkit/webkit-web-process-extension.h>

#include "shell/TitlebarWire.hpp"

// Gives each new page its socket and hands the other end to the UI process.
void carryTitlebarReports(WebKitWebProcessExtension* extension);

// Writes the report on the page's socket; false when the page has none.
bool sendTitlebarReport(WebKitWebPage* page, const velmora::TitlebarWire::Report& report);

// sendTitlebar(body, origin): the title bar handler's native sender, whose data is the binding's
// Held.
gboolean nativeSendTitlebar(GPtrArray* arguments, gpointer data);
