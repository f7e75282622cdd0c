/*
 * Checks the decisions behind the shell's accessibility support on plain values, with no bus or
 * running process. They cover whether to offer it at all, which processes descend from the shell,
 * which page roots an introspection reply names, and how one list of children becomes another. The
 * process walk gets its parent lookup as a function, so a map can stand in for the system's
 * process table.
 */
#include "shell/Accessibility.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace velmora;
using Accessibility::Change;

// Unset, "atspi" and the empty string all leave it on; "none" turns it off whatever the numbers.
// Of the numbers, 4, 12 still passes and 4, 14 does not, and 5, 0 shows that the second cannot be
// judged without the first.
TEST(Accessibility, OfferedOnlyWithGtksOwnOnAndNoSocketInGtk) {
  EXPECT_TRUE(Accessibility::enabled(std::nullopt, 4, 8));
  EXPECT_TRUE(Accessibility::enabled("atspi", 4, 8));
  EXPECT_TRUE(Accessibility::enabled("", 4, 12));
  EXPECT_FALSE(Accessibility::enabled("none", 4, 8));
  // GTK's socket for other processes' trees: the engine fills the window's tree itself.
  EXPECT_FALSE(Accessibility::enabled(std::nullopt, 4, 14));
  EXPECT_FALSE(Accessibility::enabled("atspi", 4, 16));
  EXPECT_FALSE(Accessibility::enabled(std::nullopt, 5, 0));
}

TEST(Accessibility, ParentFromProcStat) {
  struct Case {
    const char* stat;
    std::optional<int> parent;
  };
  // The parent is the second field after the last closing parenthesis. In "78 (a (b) c) R 4242
  // 78", counting from the first one would give "R". A number with a letter in it, such as "12x",
  // must not pass as 12.
  const Case cases[] = {
      {"4242 (velmora) S 4000 4242 4000 0 -1 4194560", 4000},
      // The command name is the process's to choose: spaces and parentheses in it.
      {"77 (xdg-dbus-proxy) S 4242 77 77", 4242},
      {"78 (a (b) c) R 4242 78", 4242},
      {"79 ()) S 1 79", 1},
      {"", std::nullopt},
      {"80 (name", std::nullopt},
      {"81 (name) S", std::nullopt},
      {"82 (name) S x12", std::nullopt},
      {"83 (name) S 12x", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stat);
    EXPECT_EQ(Accessibility::parentInStat(c.stat), c.parent);
  }
}

TEST(Accessibility, OnlyProcessesBelowTheShellAreItsOwn) {
  // 1 <- 10 (the shell) <- 20 (the proxy) <- nothing; 10 <- 21 <- 30; 1 <- 40; 50 <-> 51 (a loop)
  const std::map<int, int> parents{{10, 1}, {20, 10}, {21, 10}, {30, 21}, {40, 1}, {50, 51}, {51, 50}};
  // No entry means no parent, as for a process that has exited; 1 has none either, so a walk up
  // ends there.
  auto parentOf = [&](int pid) -> std::optional<int> {
    auto it = parents.find(pid);
    return it == parents.end() ? std::nullopt : std::optional<int>(it->second);
  };
  EXPECT_TRUE(Accessibility::below(20, 10, parentOf));
  EXPECT_TRUE(Accessibility::below(30, 10, parentOf));
  EXPECT_FALSE(Accessibility::below(10, 10, parentOf)) << "the shell itself (GTK's own tree)";
  EXPECT_FALSE(Accessibility::below(40, 10, parentOf)) << "another application";
  EXPECT_FALSE(Accessibility::below(1, 10, parentOf));
  EXPECT_FALSE(Accessibility::below(99, 10, parentOf)) << "gone";
  // 50 leads to 51 and back without meeting 10, so the walk has to stop by itself or this test
  // would hang.
  EXPECT_FALSE(Accessibility::below(50, 10, parentOf)) << "a loop ends";
}

TEST(Accessibility, PageRootsFromTheEnginesIntrospection) {
  const char* two = R"(<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
    "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
    <node><node name="3cad_b7ac"/><node name="9f00_a1"/></node>)";
  // The reply holds relative names, which get the path in front; the outer node has no name and
  // yields nothing.
  EXPECT_EQ(Accessibility::pageRoots(two), (std::vector<std::string>{"/org/a11y/webkit/accessible/3cad_b7ac",
                                                                     "/org/a11y/webkit/accessible/9f00_a1"}));
  EXPECT_TRUE(Accessibility::pageRoots("<node></node>").empty());
  EXPECT_TRUE(Accessibility::pageRoots("").empty());
  EXPECT_TRUE(Accessibility::pageRoots("<node><node name=").empty());
  // Names that are not one path element are not taken.
  EXPECT_EQ(
      Accessibility::pageRoots(R"(<node><node name="a/b"/><node name="bad-name"/><node name="ok"/></node>)"),
      (std::vector<std::string>{"/org/a11y/webkit/accessible/ok"}));
}

TEST(Accessibility, ChildrenChangesKeepEveryIndexRight) {
  struct Case {
    std::vector<std::string> before, after;
    std::vector<Change> expected;
  };
  // Removals come first, from the back: for a, b, c to b, removing 2 and then 0 keeps both indexes
  // valid, while removing 0 first would move c to 1. Additions follow from the front, each index
  // counted in the list as it then stands.
  const Case cases[] = {
      {{}, {}, {}},
      {{"a"}, {"a"}, {}},
      {{}, {"a", "b"}, {{true, 0, "a"}, {true, 1, "b"}}},
      {{"a", "b", "c"}, {"b"}, {{false, 2, "c"}, {false, 0, "a"}}},
      // A web process replaced by another: the old root goes, the new one comes.
      {{"old"}, {"new"}, {{false, 0, "old"}, {true, 0, "new"}}},
      {{"a", "b"}, {"a", "c", "b"}, {{true, 1, "c"}}},
  };
  for (const Case& c : cases) {
    const auto got = Accessibility::changes(c.before, c.after);
    EXPECT_EQ(got, c.expected);
    // Applied in order, they turn `before` into `after`.
    std::vector<std::string> list = c.before;
    for (const Change& change : got) {
      if (change.added)
        list.insert(list.begin() + change.index, change.child);
      else
        list.erase(list.begin() + change.index);
    }
    EXPECT_EQ(list, c.after);
  }
}
