/*
 * Plays sequences of roots found, dialogs shown and dialogs answered against one OfferedRoots,
 * checking after each step both the Update returned and the children offered from then on. Roots
 * are withdrawn while a dialog is up and return when the last one is answered. What was found and
 * which dialogs are open carry over, so each step's expectation rests on the steps before it.
 */
#include "shell/OfferedRoots.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmora;
using Accessibility::Change;
using Update = Accessibility::OfferedRoots::Update;

namespace {

struct Step {
  enum { Found, Shown, Answered } what;
  std::vector<std::string> roots;  // Found only
  // First the changes as added or removed, index and root, then the roots to embed; a root that
  // returns after a dialog is in the first list only.
  Update expected;
  std::vector<std::string> children;
};

}  // namespace

TEST(OfferedRoots, WithdrawnWhileThePageWaitsOnItsDialog) {
  using S = Step;
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Removals run from the last index down, "b" at 1 before "a" at 0, so each index still fits the
  // list as it shrinks. A stray answer must not be saved up against a later dialog: after two of
  // them, the next dialog still withdraws "a".
  const Case cases[] = {
      {"found, then the dialog and its answer",
       {
           {S::Found, {"a"}, {{{true, 0, "a"}}, {"a"}}, {"a"}},
           {S::Shown, {}, {{{false, 0, "a"}}, {}}, {}},
           // Back once answered, without being embedded again.
           {S::Answered, {}, {{{true, 0, "a"}}, {}}, {"a"}},
       }},
      {"two dialogs at once: back after the second answer",
       {
           {S::Found, {"a", "b"}, {{{true, 0, "a"}, {true, 1, "b"}}, {"a", "b"}}, {"a", "b"}},
           {S::Shown, {}, {{{false, 1, "b"}, {false, 0, "a"}}, {}}, {}},
           {S::Shown, {}, {{}, {}}, {}},
           {S::Answered, {}, {{}, {}}, {}},
           {S::Answered, {}, {{{true, 0, "a"}, {true, 1, "b"}}, {}}, {"a", "b"}},
       }},
      {"a new web process during the dialog: embedded at once, offered after",
       {
           {S::Found, {"a"}, {{{true, 0, "a"}}, {"a"}}, {"a"}},
           {S::Shown, {}, {{{false, 0, "a"}}, {}}, {}},
           {S::Found, {"b"}, {{}, {"b"}}, {}},
           {S::Answered, {}, {{{true, 0, "b"}}, {}}, {"b"}},
       }},
      {"an answer with no dialog shown changes nothing, later ones still count",
       {
           {S::Answered, {}, {{}, {}}, {}},
           {S::Found, {"a"}, {{{true, 0, "a"}}, {"a"}}, {"a"}},
           {S::Answered, {}, {{}, {}}, {"a"}},
           {S::Shown, {}, {{{false, 0, "a"}}, {}}, {}},
       }},
      {"found again unchanged: nothing to say",
       {
           {S::Found, {"a"}, {{{true, 0, "a"}}, {"a"}}, {"a"}},
           {S::Found, {"a"}, {{}, {}}, {"a"}},
           {S::Found, {}, {{{false, 0, "a"}}, {}}, {}},
           {S::Found, {"a"}, {{{true, 0, "a"}}, {"a"}}, {"a"}},
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Accessibility::OfferedRoots roots;
    int n = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE(n++);
      const Update got = s.what == S::Found ? roots.found(s.roots) : roots.dialog(s.what == S::Shown);
      EXPECT_EQ(got, s.expected);
      EXPECT_EQ(roots.children(), s.children);
    }
  }
}
