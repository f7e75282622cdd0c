#pragma once
// The page's accessible tree, offered on the accessibility bus as an
// application whose children are the engine's page roots (shell/Accessibility).
#include <gio/gio.h>

#include <functional>
#include <memory>

namespace velmora::gtk {

class PageAccessibility {
 public:
  // Connects to the accessibility bus (found through the session bus, or
  // AT_SPI_BUS_ADDRESS) and registers with its registry, in the background;
  // without one, or with GTK's accessibility off, it does nothing.
  explicit PageAccessibility(GDBusConnection* session);
  ~PageAccessibility();
  PageAccessibility(const PageAccessibility&) = delete;
  PageAccessibility& operator=(const PageAccessibility&) = delete;

  // Calls `then` once the page may start: the events a screen reader follows
  // are registered for the engine (shell/ReaderEvents), or that was given up on.
  void whenReady(std::function<void()> then);

  // A page's dialog is shown (its script waits on it), or answered; the page
  // roots are withdrawn meanwhile (shell/OfferedRoots).
  void pageWaits(bool waiting);

  // Looks for the page roots again: a page finished loading, perhaps in a
  // new web process.
  void pageChanged();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velmora::gtk
