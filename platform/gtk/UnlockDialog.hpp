#pragma once
// The fingerprint check's dialog: fprintd has no interface of its own.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

namespace velmora::gtk {

class Connections;

// The reason as heading, a hint under it once there is one, and one cancel button.
class UnlockDialog {
 public:
  // `dismissed` runs at most once: the button, Escape, the window closed, or the dialog gone with `parent`.
  UnlockDialog(GtkWindow* parent, const std::string& heading, const std::string& cancel,
               std::function<void()> dismissed);
  // Takes the dialog down without calling `dismissed`.
  ~UnlockDialog();
  UnlockDialog(const UnlockDialog&) = delete;
  UnlockDialog& operator=(const UnlockDialog&) = delete;

  void hint(const std::string& text);
  GtkWindow* window() const { return window_; }

 private:
  void dismiss();

  GtkWindow* window_ = nullptr;
  std::function<void()> dismissed_;
  // Disconnected before the window goes, so nothing is reported of our own taking down.
  std::unique_ptr<Connections> signals_;
  // After a response the dialog closes itself.
  bool responded_ = false;
};

}  // namespace velmora::gtk
