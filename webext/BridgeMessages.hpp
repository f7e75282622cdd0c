#pragma once
// The bridge's messages on their way to the UI process, and the page's promises settled with the
// replies.
#include <glib.h>

// send(json, long, kinds, origin, resolve, fail): the bridge handler's native sender, whose data is
// the binding's Held.
gboolean nativeSend(GPtrArray* arguments, gpointer data);
