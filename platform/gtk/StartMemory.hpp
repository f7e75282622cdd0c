#pragma once
// What the start leaves behind in the UI process's heap.
#include <gtk/gtk.h>

namespace velmora::gtk {

// Once the start page has loaded (called at every finished load, acts on the
// first): hands the heap's free memory back to the system after the next
// frame of `window`.
void releaseStartMemory(GtkWindow* window);

}  // namespace velmora::gtk
