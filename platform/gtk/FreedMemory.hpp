#pragma once
// Heap the UI process freed, handed back to the system.
#include <gtk/gtk.h>

namespace velmora::gtk {

// Once the main loop is idle (one pending at a time).
void releaseFreedMemory();
// Once the start page has loaded (called at every finished load, acts on the
// first): after the next frame of `window`.
void releaseStartMemory(GtkWindow* window);

}  // namespace velmora::gtk
