#include "platform/gtk/StartMemory.hpp"

#include <malloc.h>

#include "platform/gtk/Signals.hpp"

namespace velmora::gtk {
namespace {

void releaseWhenIdle() {
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer) {
        malloc_trim(0);
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

}  // namespace

// The start frees most of what it allocated (the style sheets parsed, the
// first frames of the client-side-decorated window drawn), about 12 MiB, but
// glibc keeps freed memory in the heap until told to return it. The frame
// drawn with the loaded page is the last of the start's.
void releaseStartMemory(GtkWindow* window) {
  static bool released = false;
  if (released) return;
  released = true;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
  if (!clock) return releaseWhenIdle();
  static gulong once = 0;
  once = Connections::attach<void(GdkFrameClock*)>(clock, "after-paint", [](GdkFrameClock* c) {
    g_signal_handler_disconnect(c, once);  // GLib frees the handler after it returns
    releaseWhenIdle();
  });
}

}  // namespace velmora::gtk
