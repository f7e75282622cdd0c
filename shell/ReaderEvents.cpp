#include "shell/ReaderEvents.hpp"

#include <utility>

namespace velmora::ReaderEvents {

const std::vector<std::string_view>& followed() {
  // What a reader speaks from: the focus and the states beside it, the caret and
  // the text under it, names, selections and values, and a page done loading.
  // Not bounds or visible-data: the page sends many of those and no reader
  // speaks them.
  static const std::vector<std::string_view> events = {
      "object:state-changed",
      "object:text-caret-moved",
      "object:text-changed",
      "object:text-selection-changed",
      "object:property-change",
      "object:selection-changed",
      "object:active-descendant-changed",
      "object:value-changed",
      "object:announcement",
      "document:load-complete",
  };
  return events;
}

bool Gate::answered() {
  if (open_) return false;
  if (left_ > 0) --left_;
  open_ = left_ == 0;
  return open_;
}

bool Gate::givenUp() { return !std::exchange(open_, true); }

}  // namespace velmora::ReaderEvents
