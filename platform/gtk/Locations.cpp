/*
 * Derives the installed tree from the running binary's own location, and the per-user folders from
 * GLib's XDG lookups; nothing here creates a folder.
 */
#include <glib.h>

#include "platform/gtk/Locations.hpp"

namespace velmora::gtk {

std::string executableDir() {
  g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
  // When the link can't be read, "." stands in, and installedPath() then resolves against "." too,
  // since the dirname of "." is ".".
  if (!exe) return ".";
  g_autofree char* dir = g_path_get_dirname(exe);
  return dir;
}

std::string installedPath(const char* relative) {
  g_autofree char* prefix = g_path_get_dirname(executableDir().c_str());  // <prefix>/bin -> <prefix>
  g_autofree char* p = g_build_filename(prefix, relative, nullptr);
  return p;
}

static std::string under(const char* base) {
  g_autofree char* p = g_build_filename(base, "velmora", nullptr);
  return p;
}

std::string dataDir() { return under(g_get_user_data_dir()); }
std::string cacheDir() { return under(g_get_user_cache_dir()); }
std::string stateDir() { return under(g_get_user_state_dir()); }

}  // namespace velmora::gtk
