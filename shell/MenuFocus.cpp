#include "shell/MenuFocus.hpp"

namespace velmora::MenuFocus {

Give back(Where opened, Where now, bool stillThere) {
  // GTK hands the keyboard of a closed popover to the first button it finds
  // (or to nothing): something else of the window was the command's doing.
  if (now == Where::Other) return Give::Leave;
  if (opened == Where::Page || opened == Where::None || !stillThere) return Give::Page;
  return Give::Same;
}

}  // namespace velmora::MenuFocus
