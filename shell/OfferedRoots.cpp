/*
 * Tracks the roots found and the roots offered, which differ only while a dialog is open. Both
 * entry points end in offer(), which reports the difference.
 */
#include "shell/OfferedRoots.hpp"

#include <algorithm>
#include <utility>

namespace velmora::Accessibility {

OfferedRoots::Update OfferedRoots::found(std::vector<std::string> roots) {
  std::vector<std::string> embed;
  // Compared with found_, not children_, so the end of a dialog embeds nothing again.
  for (const std::string& r : roots)
    if (std::find(found_.begin(), found_.end(), r) == found_.end()) embed.push_back(r);
  found_ = std::move(roots);
  return offer(std::move(embed));
}

OfferedRoots::Update OfferedRoots::dialog(bool shown) {
  if (shown)
    ++dialogs_;
  else if (dialogs_ > 0)  // an answer without a dialog changes nothing
    --dialogs_;
  return offer({});
}

OfferedRoots::Update OfferedRoots::offer(std::vector<std::string> embed) {
  std::vector<std::string> next = dialogs_ > 0 ? std::vector<std::string>{} : found_;
  // The difference must be taken before children_ is overwritten.
  Update update{changes(children_, next), std::move(embed)};
  children_ = std::move(next);
  return update;
}

}  // namespace velmora::Accessibility
