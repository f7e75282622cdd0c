// velmora-wayland-input: a virtual pointer and keyboard on a wlroots compositor, for the
// end-to-end tests. One command a line on stdin; "ok" (or "error: ...") on stdout once the
// compositor has the events, so the driver can go step by step.
//
//   to X Y         pointer to layout coordinates (the size given on the command line)
//   by DX DY       relative pointer motion
//   down B, up B   button B: 1 left, 2 middle, 3 right (as X numbers them)
//   key COMBO      one key with modifiers, keysym names: ctrl+shift+r, F10, Escape, plus
//   type TEXT      the characters of TEXT on a us keymap, `pace` ms apart
//   pace MS        the pause between typed characters (default 0)
//   pause MS
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

// Filled in by global() during main's first roundtrip. A field still null after that means the
// compositor did not announce the interface, and main stops there.
struct Globals {
  wl_seat* seat = nullptr;
  zwlr_virtual_pointer_manager_v1* pointers = nullptr;
  zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
};

// Called for each object the compositor announces, in the compositor's order, so no branch may
// count on another having run. Binding asks for version 1, which limits the tool to the requests
// of that version.
void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* g = static_cast<Globals*>(data);
  // Of several seats the first is kept. A later one fails this test and matches neither of the
  // other names, so it is passed over.
  if (!std::strcmp(interface, wl_seat_interface.name) && !g->seat)
    g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (!std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name))
    g->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
  else if (!std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name))
    g->keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}
// Has nothing to do but must exist: libwayland aborts when an event arrives for a null listener
// entry.
void globalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener{global, globalRemoved};

// Event timestamps are 32-bit milliseconds with no fixed start, so only differences count. The
// cast drops the high bits, and the value wraps about every 49.7 days (2^32 ms).
uint32_t now() {
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Turns keysyms into key and modifier requests. The keymap has to be the one sent to the
// compositor, since codes looked up here are interpreted there. It owns neither pointer, so both
// must outlive it. combo() and character() both end in stroke(), which leaves no modifier held.
class Keyboard {
 public:
  Keyboard(zwp_virtual_keyboard_v1* kbd, xkb_keymap* keymap) : kbd_(kbd), keymap_(keymap) {}

  // "ctrl+shift+r": every part but the last is a modifier.
  bool combo(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, '+');) parts.push_back(part);
    if (text.size() > 1 && text.back() == '+') parts.push_back("plus");  // "ctrl++"
    // parts.back() below needs an element, and empty text gives none.
    if (parts.empty()) return false;
    std::vector<const Modifier*> held;
    // All modifiers are looked up before anything is sent, so an unknown name fails with no key
    // left down.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      const Modifier* m = modifier(parts[i]);
      if (!m) return false;
      held.push_back(m);
    }
    // Exact case comes first because keysym names differ by it: "r" is on the plain level, "R"
    // needs Shift. Ignoring case is the fallback, which lets "escape" find Escape.
    xkb_keysym_t sym = xkb_keysym_from_name(parts.back().c_str(), XKB_KEYSYM_NO_FLAGS);
    if (sym == XKB_KEY_NoSymbol)
      sym = xkb_keysym_from_name(parts.back().c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
    return sym != XKB_KEY_NoSymbol && stroke(sym, held);
  }

  // No modifiers are passed; stroke() adds Shift by itself where needed, as for 'A'.
  bool character(char32_t c) { return stroke(xkb_utf32_to_keysym(c), {}); }

 private:
  // One modifier under its three identities: the word in a command, the name the keymap indexes it
  // by, and the evdev code of its left-hand key.
  struct Modifier {
    const char* name;
    const char* xkbName;
    int code;
  };
  // Shift has to stay first: stroke() takes it as modifiers_[0].
  static constexpr Modifier modifiers_[] = {{"shift", XKB_MOD_NAME_SHIFT, KEY_LEFTSHIFT},
                                            {"ctrl", XKB_MOD_NAME_CTRL, KEY_LEFTCTRL},
                                            {"alt", XKB_MOD_NAME_ALT, KEY_LEFTALT},
                                            {"super", XKB_MOD_NAME_LOGO, KEY_LEFTMETA}};

  // The pointer is into the static table, so callers may keep it. Null means an unknown name;
  // "control" is accepted for "ctrl".
  static const Modifier* modifier(const std::string& name) {
    for (const Modifier& m : modifiers_)
      if (name == m.name || (name == "control" && std::string(m.name) == "ctrl")) return &m;
    return nullptr;
  }

  // The evdev code of the key that gives `sym`, and whether it needs Shift.
  std::optional<std::pair<int, bool>> find(xkb_keysym_t sym) const {
    // The level is the outer loop, so the whole keymap is searched unshifted before any shifted
    // symbol counts. On the us keymap 'a' is keycode 38 at level 0, giving {30, false}, and 'A' is
    // the same key at level 1, giving {30, true}. XKB keycodes are evdev codes plus 8.
    for (xkb_level_index_t level = 0; level < 2; ++level)
      for (xkb_keycode_t kc = xkb_keymap_min_keycode(keymap_); kc <= xkb_keymap_max_keycode(keymap_); ++kc) {
        const xkb_keysym_t* syms = nullptr;
        // Looks in the first layout only. A keycode without a key or without this level gives 0
        // symbols, so gaps in the range need no check. The array belongs to the keymap and is not
        // freed.
        const int n = xkb_keymap_key_get_syms_by_level(keymap_, kc, 0, level, &syms);
        for (int i = 0; i < n; ++i)
          if (syms[i] == sym) return std::pair{int(kc) - 8, level == 1};
      }
    return std::nullopt;
  }

  void key(int code, bool down) {
    zwp_virtual_keyboard_v1_key(kbd_, now(), uint32_t(code),
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  }

  // The compositor takes the modifier state as sent: pressing a modifier key does not set it.
  void hold(const Modifier& m, bool down) {
    // The bit follows the modifier's index in this keymap: Control has index 2, so its bit is 4,
    // and with Shift (index 0) held too the mask is 5.
    const uint32_t bit = 1u << xkb_keymap_mod_get_index(keymap_, m.xkbName);
    key(m.code, down);
    mods_ = down ? (mods_ | bit) : (mods_ & ~bit);
    // Sends the whole mask, not the change, which is why mods_ is kept between calls. Latched,
    // locked and layout group stay 0.
    zwp_virtual_keyboard_v1_modifiers(kbd_, mods_, 0, 0, 0);
  }

  // `held` is a copy because Shift may be appended to it. The symbol is looked up before the first
  // press, so a false return has sent nothing.
  bool stroke(xkb_keysym_t sym, std::vector<const Modifier*> held) {
    const auto found = find(sym);
    if (!found) return false;
    if (found->second) held.push_back(&modifiers_[0]);
    for (const Modifier* m : held) hold(*m, true);
    key(found->first, true);
    key(found->first, false);
    // Released in reverse, as fingers would: for ctrl+R the masks go 4, 5, then the key, then 4,
    // 0.
    for (auto m = held.rbegin(); m != held.rend(); ++m) hold(**m, false);
    return true;
  }

  zwp_virtual_keyboard_v1* kbd_;
  xkb_keymap* keymap_;
  uint32_t mods_ = 0;
};

// The evdev codes are positive, so -1 can mark an unknown button.
int button(int x) {
  switch (x) {
    case 1:
      return BTN_LEFT;
    case 2:
      return BTN_MIDDLE;
    case 3:
      return BTN_RIGHT;
    default:
      return -1;
  }
}

// Decodes UTF-8 (what a test types is short and valid).
std::u32string utf32(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    // Has to be unsigned: where char is signed, bytes from 0x80 up would be negative and pass for
    // ASCII.
    const unsigned char c = s[i];
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // The mask strips the length bits from the lead byte. For C3 A9, n is 2 and the mask 0x1F,
    // leaving 3; then 3 << 6 | 0x29 is 0xE9, é. The bound in the loop keeps a cut-off sequence
    // from reading past the end.
    char32_t v = n == 1 ? c : c & (0xFF >> (n + 1));
    for (int k = 1; k < n && i + k < s.size(); ++k) v = (v << 6) | (s[i + k] & 0x3F);
    out.push_back(v);
    i += n;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT  (the layout's size; commands on stdin)\n", argv[0]);
    return 2;
  }
  // Sent with each absolute motion as the extent its coordinates are measured against: x 640 of
  // 1280 is the middle.
  const uint32_t width = uint32_t(std::stoul(argv[1])), height = uint32_t(std::stoul(argv[2]));
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "cannot connect to the Wayland display\n");
    return 1;
  }
  Globals g;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registryListener, &g);
  // The listener must be in place before this. When the roundtrip returns, the announcements have
  // been handled and Globals can be checked.
  wl_display_roundtrip(display);
  if (!g.seat || !g.pointers || !g.keyboards) {
    std::fprintf(stderr, "the compositor offers no seat, virtual pointer or virtual keyboard\n");
    return 1;
  }
  zwlr_virtual_pointer_v1* pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.pointers, g.seat);
  zwp_virtual_keyboard_v1* kbd = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g.keyboards, g.seat);

  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!keymap) {
    std::fprintf(stderr, "cannot compile the us keymap\n");
    return 1;
  }
  char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  // Counts the final NUL, so the terminator is in the file and in the size announced with it.
  const size_t size = std::strlen(text) + 1;
  const int fd = memfd_create("keymap", MFD_CLOEXEC);
  // A short write is a failure too, as the compositor would read a truncated keymap.
  if (fd < 0 || write(fd, text, size) != ssize_t(size)) {
    std::perror("keymap");
    return 1;
  }
  // Must come before the first key: the protocol treats a key sent without a keymap as an error,
  // which ends the connection.
  zwp_virtual_keyboard_v1_keymap(kbd, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(size));
  wl_display_roundtrip(display);
  close(fd);
  std::free(text);
  Keyboard keyboard(kbd, keymap);
  int pace = 0;
  // endl flushes; in a pipe the line would otherwise sit in the buffer while the driver waits for
  // it.
  std::cout << "ready" << std::endl;

  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    std::string error;
    if (command == "to" || command == "by") {
      double x = 0, y = 0;
      if (!(in >> x >> y))
        error = "two numbers expected";
      else if (command == "to")
        zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), uint32_t(x), uint32_t(y), width, height);
      else
        zwlr_virtual_pointer_v1_motion(pointer, now(), wl_fixed_from_double(x), wl_fixed_from_double(y));
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (command == "down" || command == "up") {
      int x = 0;
      // An unreadable number and an unknown button both end up as -1 and share one error.
      const int code = (in >> x) ? button(x) : -1;
      if (code < 0) {
        error = "button 1, 2 or 3 expected";
      } else {
        // The frame after the button marks the end of one group of pointer events, which receivers
        // may wait for before acting.
        zwlr_virtual_pointer_v1_button(
            pointer, now(), uint32_t(code),
            command == "down" ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(pointer);
      }
    } else if (command == "key") {
      std::string combo;
      if (!(in >> combo) || !keyboard.combo(combo)) error = "no such key: " + combo;
    } else if (command == "type") {
      // Cut from the raw line, since >> would swallow spaces: "type  a b" types " a b". The
      // command therefore has to start the line.
      const std::string rest = line.size() > 5 ? line.substr(5) : "";
      for (char32_t c : utf32(rest)) {
        // Characters before the failing one have already been typed; the rest are dropped.
        if (!keyboard.character(c)) {
          error = "a character the keymap lacks";
          break;
        }
        wl_display_roundtrip(display);  // one at a time, as a hand would
        std::this_thread::sleep_for(std::chrono::milliseconds(pace));
      }
    } else if (command == "pace") {
      if (!(in >> pace) || pace < 0) error = "milliseconds expected";
    } else if (command == "pause") {
      // Stays 0 without a readable number, so the command then waits for nothing.
      int ms = 0;
      in >> ms;
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    } else {
      error = "unknown command: " + command;
    }
    // Runs after failed commands too. A negative result means the connection is lost, and that is
    // reported in place of the command's own result.
    if (wl_display_roundtrip(display) < 0) {
      std::cout << "error: the display went away" << std::endl;
      return 1;
    }
    std::cout << (error.empty() ? "ok" : "error: " + error) << std::endl;
  }
  zwlr_virtual_pointer_v1_destroy(pointer);
  zwp_virtual_keyboard_v1_destroy(kbd);
  // The destroy requests are only queued until this sends them; disconnecting does not flush.
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
