#pragma once
// The window's search bar, below the page (above it would cover the page's
// own title bar band and the window buttons), searching the page with the
// engine's find controller.
#include <webkit/webkit.h>

#include <optional>
#include <vector>

#include "platform/Window.hpp"
#include "platform/gtk/Signals.hpp"
#include "shell/Find.hpp"

namespace velmora::gtk {

class FindBar {
 public:
  explicit FindBar(WebKitWebView* view);
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  GtkWidget* widget() const { return bar_; }
  void command(platform::FindCommand command);

 private:
  void apply(const std::vector<Find::Effect>& effects);
  void showSummary();

  WebKitWebView* view_;
  WebKitFindController* finder_;
  GtkWidget* bar_;
  GtkWidget* entry_;
  GtkWidget* summary_;
  Find::Bar state_;
  bool searching_ = false;
  std::optional<unsigned> matches_;
  Connections signals_;
};

// The page through the engine's print operation and GTK's print dialog,
// once the key or the menu item that asked has been handled.
void printPage(WebKitWebView* view, GtkWindow* parent);

}  // namespace velmora::gtk
