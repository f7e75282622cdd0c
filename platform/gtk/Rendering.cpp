/*
 * Chooses how to draw from the environment and from whether the machine has a render node, then
 * sets the variables that choice asks for. Their names are kept in a list that launchContext
 * reads, so prepareRendering has to run first.
 */
#include "platform/Rendering.hpp"

#include "platform/gtk/Rendering.hpp"

namespace velmora::gtk {
namespace {

std::vector<std::string> setHere;

bool hasRenderNode() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir))
    if (g_str_has_prefix(name, "renderD")) found = true;
  g_dir_close(dir);
  return found;
}

}  // namespace

platform::Rendering prepareRendering() {
  auto r = platform::chooseRendering(hasRenderNode(), [](const char* name) {
    const char* v = g_getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  });
  // Replaces existing values; a name is remembered only if setting it succeeded.
  for (const auto& [name, value] : r.environment)
    if (g_setenv(name.c_str(), value.c_str(), TRUE)) setHere.push_back(name);
  return r;
}

GAppLaunchContext* launchContext() {
  GAppLaunchContext* context = g_app_launch_context_new();
  // Programs we start choose their own rendering.
  for (const std::string& name : setHere) g_app_launch_context_unsetenv(context, name.c_str());
  return context;
}

}  // namespace velmora::gtk
