#include "shell/Panels.hpp"

namespace velmora::Panels {

std::optional<Dialog> dialogFor(Kind kind, std::string_view message) {
  const std::string text(message);
  switch (kind) {
    case Kind::Alert:
      return Dialog{"", text, {{"OK", true}}, 0, 0};
    case Kind::Confirm:
      return Dialog{"", text, {{"Cancel", false}, {"OK", true}}, 1, 0};
    case Kind::BeforeUnload:
      // Staying is the default: leaving drops what the page has not saved.
      return Dialog{"Leave this page?", text, {{"Stay", false}, {"Leave", true}}, 0, 0};
    case Kind::Prompt:
      return std::nullopt;
  }
  return std::nullopt;
}

bool confirmed(const Dialog& dialog, std::optional<size_t> button) {
  const size_t chosen = button && *button < dialog.buttons.size() ? *button : dialog.cancelButton;
  return dialog.buttons[chosen].confirms;
}

}  // namespace velmora::Panels
