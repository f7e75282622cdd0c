/*
 * Shows a modal libadwaita message dialog with one cancel button and tells the owner when it is
 * dismissed. A response and the window's destruction both end in dismiss(), so whichever comes
 * second finds the callback gone. The owner may also delete the object first, which cuts the
 * signals before the window goes.
 */
#include "platform/gtk/UnlockDialog.hpp"

#include <adwaita.h>

#include <utility>

#include "platform/gtk/MessageDialogs.hpp"
#include "platform/gtk/Signals.hpp"

namespace velmora::gtk {
namespace {
constexpr const char* cancelResponse = "cancel";
}

UnlockDialog::UnlockDialog(GtkWindow* parent, const std::string& heading, const std::string& cancel,
                           std::function<void()> dismissed)
    : dismissed_(std::move(dismissed)), signals_(std::make_unique<Connections>()) {
  GtkWidget* box = adw_message_dialog_new(parent, heading.c_str(), nullptr);
  window_ = GTK_WINDOW(box);
  AdwMessageDialog* dialog = ADW_MESSAGE_DIALOG(box);
  gtk_window_set_title(window_, "Velmora");
  gtk_window_set_modal(window_, TRUE);
  gtk_window_set_destroy_with_parent(window_, TRUE);
  adw_message_dialog_add_response(dialog, cancelResponse, cancel.c_str());
  // Escape and the window manager's close answer as the button does.
  adw_message_dialog_set_close_response(dialog, cancelResponse);
  adw_message_dialog_set_default_response(dialog, cancelResponse);
  signals_->connect<void(AdwMessageDialog*, const char*)>(box, "response",
                                                          [this](AdwMessageDialog*, const char*) {
                                                            // Set before dismiss(), since the callback may
                                                            // delete this object and the destructor reads the
                                                            // flag.
                                                            responded_ = true;
                                                            dismiss();
                                                          });
  // Destroyed with its parent window: the user can no longer touch or cancel.
  signals_->connect<void(GtkWidget*)>(box, "destroy", [this](GtkWidget*) {
    // Cleared so that neither hint() nor the destructor touches a window that is gone.
    window_ = nullptr;
    dismiss();
  });
  nameResponseButtons(box);
  gtk_window_present(window_);
}

UnlockDialog::~UnlockDialog() {
  signals_.reset();
  if (window_ && !responded_) gtk_window_destroy(window_);
}

void UnlockDialog::hint(const std::string& text) {
  if (window_) adw_message_dialog_set_body(ADW_MESSAGE_DIALOG(window_), text.c_str());
}

void UnlockDialog::dismiss() {
  // Moved out before the call: a second dismissal finds nothing, and the callable stays alive here
  // even if it deletes this object.
  if (auto dismissed = std::exchange(dismissed_, nullptr)) dismissed();
}

}  // namespace velmora::gtk
