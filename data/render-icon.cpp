// Renders an SVG icon at one size into a PNG, at build time.
// usage: velmora-render-icon SVG SIZE PNG
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const int size = std::atoi(argv[2]);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GdkPixbuf) image = gdk_pixbuf_new_from_file_at_size(argv[1], size, size, &error);
  if (!image || !gdk_pixbuf_save(image, argv[3], "png", &error, nullptr)) {
    g_printerr("velmora-render-icon: %s\n", error->message);
    return 1;
  }
  return 0;
}
