/*
 * Works out, from text and lists handed in, whether the page's tree is offered, which processes
 * descend from a given one, and how the page roots changed. Nothing is kept between calls, and no
 * process or bus is queried here: below() learns each parent through its callback.
 */
#include "shell/Accessibility.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <charconv>
#include <set>

namespace velmora::Accessibility {

bool enabled(std::optional<std::string_view> gtkA11y, unsigned gtkMajor, unsigned gtkMinor) {
  // An unset variable differs from "none" and so counts as on; 4.13 passes, 4.14 and 5.0 do not.
  const bool socket = gtkMajor > 4 || (gtkMajor == 4 && gtkMinor >= 14);
  return gtkA11y != "none" && !socket;
}

std::optional<int> parentInStat(std::string_view stat) {
  // The last parenthesis ends the name: in "7 (a) b) S 3 1" stopping at the first would yield no
  // parent instead of 3.
  const size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat.substr(close + 1);  // " S PPID ..."
  const size_t state = rest.find_first_not_of(' ');
  if (state == std::string_view::npos) return std::nullopt;
  rest = rest.substr(state + 1);
  const size_t start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  int parent = 0;
  const auto [end, error] = std::from_chars(rest.data() + start, rest.data() + rest.size(), parent);
  if (error != std::errc() || (end != rest.data() + rest.size() && *end != ' ')) return std::nullopt;
  return parent;
}

bool below(int pid, int self, const std::function<std::optional<int>(int)>& parentOf) {
  std::set<int> seen;
  // A process is not below itself, and the climb ends at a missing parent or id 0.
  for (std::optional<int> p = pid == self ? std::nullopt : parentOf(pid); p && *p > 0; p = parentOf(*p)) {
    if (*p == self) return true;
    if (!seen.insert(*p).second) return false;  // a loop: a process ended and its id came back
  }
  return false;
}

std::vector<std::string> pageRoots(std::string_view introspection) {
  std::vector<std::string> roots;
  g_autoptr(GDBusNodeInfo) info = g_dbus_node_info_new_for_xml(std::string(introspection).c_str(), nullptr);
  if (!info) return roots;
  for (GDBusNodeInfo** node = info->nodes; node && *node; ++node) {
    const char* name = (*node)->path;
    // Relative names only: one path element each.
    if (!name || !*name || std::string_view(name).find('/') != std::string_view::npos) continue;
    const std::string path = std::string(engineRoots) + "/" + name;
    if (g_variant_is_object_path(path.c_str())) roots.push_back(path);
  }
  return roots;
}

std::vector<Change> changes(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  std::vector<Change> out;
  // From a, b, c to b, d: c goes at 2, a at 0, then d comes at 1. Items that merely swap places
  // yield nothing.
  for (int i = int(before.size()) - 1; i >= 0; --i)
    if (std::find(after.begin(), after.end(), before[i]) == after.end()) out.push_back({false, i, before[i]});
  for (int i = 0; i < int(after.size()); ++i)
    if (std::find(before.begin(), before.end(), after[i]) == before.end()) out.push_back({true, i, after[i]});
  return out;
}

}  // namespace velmora::Accessibility
