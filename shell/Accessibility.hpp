#pragma once
// The page's accessible tree for screen readers. The engine serves it from
// the web process on the accessibility bus, as one root per page; GTK 4.8
// cannot hold a child served by another process, so the shell offers an
// application of its own on that bus whose children are those roots.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::Accessibility {

// Where the engine puts its page roots, one node below it each.
inline constexpr char engineRoots[] = "/org/a11y/webkit/accessible";
// The object path of an application's root accessible.
inline constexpr char applicationRoot[] = "/org/a11y/atspi/accessible/root";

// Whether to offer the page at all: not when GTK's own accessibility is
// switched off (GTK_A11Y=none), which is what turns the window's tree off,
// nor with GTK 4.14 and later, where the engine puts its roots into the
// window's tree itself (through GTK's socket for other processes' trees).
bool enabled(std::optional<std::string_view> gtkA11y, unsigned gtkMajor, unsigned gtkMinor);

// The parent process id in the text of /proc/PID/stat; none when it does not
// parse. The command name, in parentheses, may hold spaces and parentheses.
std::optional<int> parentInStat(std::string_view stat);

// Whether `pid` is a process below `self` (a web process, or the proxy a
// sandboxed one talks to the bus through); `parentOf` gives a parent.
bool below(int pid, int self, const std::function<std::optional<int>(int)>& parentOf);

// The page roots in the introspection data of engineRoots, as object paths,
// in the order given. Data that does not parse has none.
std::vector<std::string> pageRoots(std::string_view introspection);

// How a list of children went from `before` to `after`: each one that went,
// at its index in `before` (last first, so that every index still holds),
// then each one that came, at its index in `after`.
struct Change {
  bool added;
  int index;
  std::string child;
  bool operator==(const Change&) const = default;
};
std::vector<Change> changes(const std::vector<std::string>& before, const std::vector<std::string>& after);

}  // namespace velmora::Accessibility
