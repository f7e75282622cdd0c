#include "platform/gtk/WindowIcon.hpp"

#include "app/Identity.hpp"
#include "platform/gtk/Signals.hpp"

// The build's resource bundle of the rendered icon (data/CMakeLists.txt).
extern "C" GResource* velmora_icons_get_resource(void);

namespace velmora::gtk {
namespace {

// GTK would render the themed icon from its SVG, which loads an SVG
// renderer into the process (about 6 MiB) and takes part of the first
// frame's time; these are PNGs, which GDK decodes itself.
constexpr const char* sizes[] = {"32", "48", "128"};

void setIcons(GtkWidget* widget) {
  GList* textures = nullptr;
  for (const char* size : sizes) {
    g_autofree char* path = g_strdup_printf("/app/velmora/icons/%s.png", size);
    g_autoptr(GBytes) png =
        g_resource_lookup_data(velmora_icons_get_resource(), path, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (GdkTexture* texture = png ? gdk_texture_new_from_bytes(png, nullptr) : nullptr)
      textures = g_list_append(textures, texture);
  }
  // Wayland compositors find the icon by the application id; this does nothing there.
  gdk_toplevel_set_icon_list(GDK_TOPLEVEL(gtk_native_get_surface(GTK_NATIVE(widget))), textures);
  g_list_free_full(textures, g_object_unref);
  // Dialogs, seldom shown, carry the theme's icon. Named only now: GTK leaves
  // a window that was realized without a name alone when the name is set.
  gtk_window_set_default_icon_name(Identity::applicationId);
}

}  // namespace

void carryIcon(GtkWindow* window) {
  Connections::attach<void(GtkWidget*)>(window, "realize", [](GtkWidget* w) { setIcons(w); });
}

}  // namespace velmora::gtk
