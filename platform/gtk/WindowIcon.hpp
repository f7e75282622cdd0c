#pragma once
// The main window's icon on X11 (_NET_WM_ICON), from images rendered at build time.
#include <gtk/gtk.h>

namespace velmora::gtk {

// Gives `window` the application's icon once it is realized; other windows
// get the theme's icon by name from then on.
void carryIcon(GtkWindow* window);

}  // namespace velmora::gtk
