/*
 * Gives each dialog shown for the page at most one reply, from the dialog's own response or from
 * answerAll. show puts a Panel on a shared list, which holds the only lasting reference to it, and
 * the signal handlers hold it weakly. A response that comes after the answer therefore finds
 * nothing to act on.
 */
#include "platform/gtk/OpenPanels.hpp"

#include "platform/gtk/Signals.hpp"

namespace velmora::gtk {

// One open panel and the page's one answer to it.
struct OpenPanels::Panel {
  std::function<void(std::optional<std::string> response)> answer;
  std::weak_ptr<List> list;
};

void OpenPanels::answer(const std::shared_ptr<Panel>& panel, std::optional<std::string> response) {
  if (!panel->answer) return;  // once only
  // Taken out and cleared before the reply runs, so a reply that leads back here for the same
  // panel returns at the check above.
  auto reply = std::move(panel->answer);
  panel->answer = nullptr;
  if (auto list = panel->list.lock()) list->remove(panel);
  reply(std::move(response));
}

void OpenPanels::show(gpointer dialog, bool native, std::function<void(std::optional<std::string>)> reply) {
  auto panel = std::make_shared<Panel>();
  panel->answer = std::move(reply);
  panel->list = open_;
  open_->push_back(panel);
  std::weak_ptr<Panel> weak = panel;
  if (native)
    Connections::attach<void(GObject*, int)>(dialog, "response", [weak](GObject*, int response) {
      if (auto p = weak.lock()) answer(p, response == GTK_RESPONSE_ACCEPT ? accepted : "");
    });
  else
    Connections::attach<void(GObject*, const char*)>(dialog, "response",
                                                     [weak](GObject*, const char* response) {
                                                       if (auto p = weak.lock())
                                                         answer(p, std::string(response ? response : ""));
                                                     });
}

void OpenPanels::answerAll() {
  // A copy: answering takes each off the list.
  const List panels = *open_;
  for (const auto& p : panels) answer(p, std::nullopt);
}

}  // namespace velmora::gtk
