#pragma once
// Windows the page opens before it points them anywhere (window.open()
// without an address): hidden views that stand in for them, kept until each
// is dropped or the shell goes.
#include <memory>

namespace velmora::gtk {

struct Application;

class StandInViews {
 public:
  StandInViews();
  StandInViews(const StandInViews&) = delete;
  StandInViews& operator=(const StandInViews&) = delete;

  // Answers the page's new windows for the shell: its handler goes with the shell's.
  void connect(Application& a);
  // Lets go of every stand-in left.
  void release();

  struct State;

 private:
  // Held weakly by the deferred calls that drop a stand-in.
  std::shared_ptr<State> state_;
};

}  // namespace velmora::gtk
