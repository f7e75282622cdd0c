#pragma once
// The menu's Ctrl and Alt keys, routed by KeyRouter: to the page first while
// the keyboard is in one of the origin's documents, to the shell first in
// another site's frame, and to the shell when the page does not start on a
// key within a second. With the keyboard outside the page (a window button)
// the page never sees the key: the shell runs it at once.
#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>

#include "app/KeyRouter.hpp"
#include "platform/Platform.hpp"
#include "platform/gtk/GtkWebView.hpp"
#include "platform/gtk/Signals.hpp"

namespace velmora::gtk {

class ShellKeys {
 public:
  // Watches the keys that reach `window`, wherever its keyboard is.
  ShellKeys(GtkWindow* window, GtkWebView& view, const platform::Services& services);
  ~ShellKeys();
  ShellKeys(const ShellKeys&) = delete;
  ShellKeys& operator=(const ShellKeys&) = delete;

 private:
  gboolean before(GtkEventController* controller);
  gboolean after(GtkEventController* controller);
  gboolean message(WebKitUserMessage* message);
  void activate(const std::string& action);

  GtkWindow* window_;
  GtkWidget* page_;  // the web view
  const platform::Services& services_;
  KeyRouter router_;
  // The keys given to the page, held so that no later event takes their
  // address, with the command each has ("" for none).
  std::map<KeyRouter::Key, std::pair<GdkEvent*, std::string>> given_;
  GdkEvent* runAfter_ = nullptr;  // handed back and left by the page: run when it reaches here again
  std::string runAfterAction_;
  Connections signals_;
};

}  // namespace velmora::gtk
