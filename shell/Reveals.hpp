#pragma once
// Finished downloads shown in the file manager: those that finish within a
// second of each other are one window selecting them all, not a window each.
#include <functional>
#include <string>
#include <vector>

#include "platform/Timers.hpp"

namespace velmora {

class Reveals {
 public:
  // How long after a download finishes the next may still join its reveal.
  static constexpr int waitSeconds = 1;

  using Show = std::function<void(const std::vector<std::string>& paths)>;
  Reveals(platform::Timers& timers, Show show) : timers_(timers), show_(std::move(show)) {}
  ~Reveals();
  Reveals(const Reveals&) = delete;
  Reveals& operator=(const Reveals&) = delete;

  // A download's file is complete: shown with the others of its batch once
  // none has finished for a second.
  void finished(const std::string& path);

 private:
  void fire();

  platform::Timers& timers_;
  Show show_;
  std::vector<std::string> waiting_;
  platform::Timers::Id timer_ = 0;
};

}  // namespace velmora
