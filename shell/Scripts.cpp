/*
 * Holds the page script that tells the shell when the pointer enters or leaves empty title bar
 * space; WebShell injects it at document end and keeps the reported boolean.
 */
#include "shell/Scripts.hpp"

namespace velmora::Scripts {

// closest also looks at ancestors, so an icon inside a button counts as the button. Listening on
// window in the capture phase means an element that stops propagation can't hide the pointer's
// move.
const std::string_view titlebar = R"JS((() => {
  let over = false
  const interactive = 'button,a,input,select,textarea,label,[role=button],[role=tab],[role=separator],[draggable=true],[contenteditable=true],.tab'
  const check = (e) => {
    const t = e.target
    const now = !!(t && typeof t.closest === 'function' && t.closest('.titlebar, .auth') &&
      !t.closest(interactive) && !t.closest('.auth-card'))
    if (now !== over) {
      over = now
      window.webkit.messageHandlers.velmoraTitlebar.postMessage(now)
    }
  }
  window.addEventListener('mousemove', check, { capture: true, passive: true })
  window.addEventListener('mouseover', check, { capture: true, passive: true })
})())JS";

}  // namespace velmora::Scripts
