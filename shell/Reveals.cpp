/*
 * Collects the paths of finished downloads, each once, and hands them over together when the
 * timer, restarted by each finish, runs out.
 */
#include "shell/Reveals.hpp"

#include <algorithm>

namespace velmora {

// The callback holds this object, so a pending timer must not outlive it.
Reveals::~Reveals() {
  if (timer_) timers_.cancel(timer_);
}

void Reveals::finished(const std::string& path) {
  if (std::find(waiting_.begin(), waiting_.end(), path) == waiting_.end()) waiting_.push_back(path);
  // Each finish gives the next one its second.
  if (timer_) timers_.cancel(timer_);
  timer_ = timers_.start(waitSeconds, [this] { fire(); });
}

void Reveals::fire() {
  timer_ = 0;
  std::vector<std::string> paths;
  // Emptied before show_ runs, so a download finishing meanwhile starts a new batch.
  paths.swap(waiting_);
  if (!paths.empty()) show_(paths);
}

}  // namespace velmora
