#include "platform/gtk/FreedMemory.hpp"

#include <malloc.h>

#include "platform/gtk/Signals.hpp"

namespace velmora::gtk {

// glibc keeps freed memory in the heap until told to return it: the start
// frees most of what it allocated (the style sheets parsed, the first frames
// of the client-side-decorated window drawn), about 12 MiB, and a local copy
// passes its files through buffers of megabytes.
void releaseFreedMemory() {
  static bool pending = false;
  if (pending) return;
  pending = true;
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer) {
        pending = false;
        malloc_trim(0);
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

// The frame drawn with the loaded page is the last of the start's.
void releaseStartMemory(GtkWindow* window) {
  static bool released = false;
  if (released) return;
  released = true;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
  if (!clock) return releaseFreedMemory();
  static gulong once = 0;
  once = Connections::attach<void(GdkFrameClock*)>(clock, "after-paint", [](GdkFrameClock* c) {
    g_signal_handler_disconnect(c, once);  // GLib frees the handler after it returns
    releaseFreedMemory();
  });
}

}  // namespace velmora::gtk
