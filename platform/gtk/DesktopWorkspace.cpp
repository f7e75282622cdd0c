/*
 * Hands addresses, folders and files to the desktop's own handlers. showItems asks the file
 * manager over the session bus; without a bus, or when the call fails, the first item's folder
 * goes through launch, which also serves open. Launches and the bus call finish in callbacks on
 * the main loop, so callers learn no outcome.
 */
#include <memory>

#include "platform/gtk/DesktopWorkspace.hpp"
#include "platform/gtk/Rendering.hpp"

namespace velmora::gtk {
namespace {

void launch(const char* uri) {
  g_autoptr(GAppLaunchContext) context = launchContext();
  // Only the scheme is told: the rest of an address may be the user's (a mail's subject, a file's name).
  g_app_info_launch_default_for_uri_async(
      uri, context, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer scheme) {
        // Takes over the string g_uri_parse_scheme allocated for this callback, so it is freed on
        // success too.
        g_autofree char* name = static_cast<char*>(scheme);
        g_autoptr(GError) error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error))
          g_warning("Could not open a %s: address: %s", name, error->message);
      },
      g_uri_parse_scheme(uri));
}

void openFolder(const std::string& folder) {
  g_autofree char* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
  if (uri) launch(uri);
}

struct ShowRequest {
  std::string fallbackFolder;
};

void onShown(GObject* source, GAsyncResult* result, gpointer data) {
  // Ownership comes back from the raw pointer given to the bus call, so the request is freed on
  // either outcome.
  std::unique_ptr<ShowRequest> request(static_cast<ShowRequest*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) return;
  // Often simply no file manager on the bus: the folder opens instead.
  g_debug("No file manager showed the items (%s); opening the folder", error->message);
  openFolder(request->fallbackFolder);
}

}  // namespace

std::string DesktopWorkspace::documentsDir() const {
  // Null when the user has no such folder configured.
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS)) return dir;
  g_autofree char* fallback = g_build_filename(g_get_home_dir(), "Documents", nullptr);
  return fallback;
}

void DesktopWorkspace::open(const std::string& url) { launch(url.c_str()); }

void DesktopWorkspace::showItems(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  // Only the first path picks the fallback: /a/b/c.pdf gives /a/b, wherever the other items are.
  g_autofree char* parent = g_path_get_dirname(paths.front().c_str());
  auto* request = new ShowRequest{parent};
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) {
    openFolder(request->fallbackFolder);
    delete request;
    return;
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const std::string& p : paths) {
    g_autofree char* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
    // A path with no URI form, such as a relative one, is left out and the rest are still sent.
    if (uri) g_variant_builder_add(&uris, "s", uri);
  }
  // A file manager is usually started by the bus on demand, so auto-start stays on.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, onShown, request);
}

}  // namespace velmora::gtk
