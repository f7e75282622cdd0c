#pragma once
// Which page roots the shell's accessibility application offers. While the
// page waits on one of its dialogs (alert, confirm, "leave this page?"), its
// web process answers nothing on the accessibility bus: the engine serves
// every call from the page's main thread, which the page's script holds. A
// reader walking into the page would wait on each call until its time-out, so
// the roots are withdrawn until the last such dialog is answered.
#include <string>
#include <vector>

#include "shell/Accessibility.hpp"

namespace velmora::Accessibility {

class OfferedRoots {
 public:
  struct Update {
    std::vector<Change> announce;    // in order, as changes() gives them
    std::vector<std::string> embed;  // roots first found: told who their parent is
    bool operator==(const Update&) const = default;
  };

  // The roots now found in the web processes.
  Update found(std::vector<std::string> roots);
  // A page's dialog is shown, or answered.
  Update dialog(bool shown);
  const std::vector<std::string>& children() const { return children_; }

 private:
  Update offer(std::vector<std::string> embed);
  std::vector<std::string> found_, children_;
  int dialogs_ = 0;
};

}  // namespace velmora::Accessibility
