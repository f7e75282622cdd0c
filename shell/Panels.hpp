#pragma once
// The questions a page asks through the engine (alert, confirm, prompt, and
// its "leave this page?" check) as the desktop puts them to the user.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::Panels {

enum class Kind { Alert, Confirm, Prompt, BeforeUnload };

struct Button {
  std::string label;
  bool confirms;  // what choosing it answers the page
  bool operator==(const Button&) const = default;
};

struct Dialog {
  std::string heading;  // empty: the message stands alone
  std::string body;
  std::vector<Button> buttons;  // in the order shown
  size_t defaultButton;         // Return
  size_t cancelButton;          // Escape, and closing the dialog
  bool operator==(const Dialog&) const = default;
};

// The dialog for a question of the page; none for a prompt, which is
// answered at once with no text.
std::optional<Dialog> dialogFor(Kind kind, std::string_view message);

// What the page is answered when the dialog ends: a button's index, or
// none when it was closed or escaped.
bool confirmed(const Dialog& dialog, std::optional<size_t> button);

}  // namespace velmora::Panels
