#include <glib.h>

#include "platform/gtk/Locations.hpp"

namespace velmora::gtk {

std::string executableDir() {
  char* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return ".";
  char* dir = g_path_get_dirname(exe);
  std::string r(dir);
  g_free(dir);
  g_free(exe);
  return r;
}

std::string installedPath(const char* relative) {
  char* prefix = g_path_get_dirname(executableDir().c_str());  // <prefix>/bin -> <prefix>
  char* p = g_build_filename(prefix, relative, nullptr);
  std::string r(p);
  g_free(p);
  g_free(prefix);
  return r;
}

static std::string under(const char* base) {
  char* p = g_build_filename(base, "velmora", nullptr);
  std::string r(p);
  g_free(p);
  return r;
}

std::string dataDir() { return under(g_get_user_data_dir()); }
std::string cacheDir() { return under(g_get_user_cache_dir()); }
std::string stateDir() { return under(g_get_user_state_dir()); }

}  // namespace velmora::gtk
