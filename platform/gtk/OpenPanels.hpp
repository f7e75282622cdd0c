#pragma once
// The page's panels open right now (the file chooser, its dialogs), so that
// closing the window answers them all.
#include <gtk/gtk.h>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>

namespace velmora::gtk {

class OpenPanels {
 public:
  // What a GtkNativeDialog's acceptance says, as a response id.
  static constexpr char accepted[] = "accept";

  // Keeps `dialog` until its "response" gives the page its one answer: an
  // int for a GtkNativeDialog (`native`), a response id for an
  // AdwMessageDialog; none when the window went away under it.
  void show(gpointer dialog, bool native, std::function<void(std::optional<std::string> response)> reply);
  // Answers every open panel as cancelled (the window is going away).
  void answerAll();

 private:
  struct Panel;
  using List = std::list<std::shared_ptr<Panel>>;
  static void answer(const std::shared_ptr<Panel>& panel, std::optional<std::string> response);

  // Held weakly by each panel, which takes itself off once answered.
  std::shared_ptr<List> open_ = std::make_shared<List>();
};

}  // namespace velmora::gtk
