#pragma once
// Hidden views the shell keeps until their work ends, each under a serial
// that names it in calls deferred to the main loop, which may come after it
// has gone.
#include <algorithm>
#include <list>
#include <memory>
#include <utility>
#include <vector>

namespace velmora::gtk {

template <typename T>
class Kept {
 public:
  // Keeps `item` under a new serial, which it returns.
  unsigned keep(std::shared_ptr<T> item) {
    items_.emplace_back(++serials_, std::move(item));
    return serials_;
  }
  // Takes the item of `serial` off; nothing when it has gone already.
  std::shared_ptr<T> take(unsigned serial) {
    auto it =
        std::find_if(items_.begin(), items_.end(), [serial](const auto& i) { return i.first == serial; });
    if (it == items_.end()) return nullptr;
    std::shared_ptr<T> item = std::move(it->second);
    items_.erase(it);
    return item;
  }
  // Takes every item off, in the order they were kept.
  std::vector<std::shared_ptr<T>> takeAll() {
    std::vector<std::shared_ptr<T>> all;
    for (auto& i : items_) all.push_back(std::move(i.second));
    items_.clear();
    return all;
  }

 private:
  std::list<std::pair<unsigned, std::shared_ptr<T>>> items_;
  unsigned serials_ = 0;
};

}  // namespace velmora::gtk
