#pragma once
// Who gets a Ctrl or Alt key first: the page when the keyboard is in one of
// the origin's own documents (an editor keeps Ctrl+Z to itself), the shell
// when it is in another site's frame, which must not keep Lock or Quit from
// the user. A page that does not start on a key within a second (hung, or
// held by a busy frame) is taken as leaving it to the shell.
//
// The engine hands a key the page left back to the window as the same event,
// so one key arrives here once, or twice when the page left it.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

#include "platform/Timers.hpp"

namespace velmora {

class KeyRouter {
 public:
  static constexpr int answerSeconds = 1;
  // Keys the page took are never handed back; this many are remembered.
  static constexpr std::size_t remembered = 16;

  using Key = std::uintptr_t;  // one key event, the same at both arrivals
  enum class Step {
    PassOn,   // on to the page (or, handed back, to whatever comes after)
    Run,      // the shell runs the key's command now; the page does not get it
    Swallow,  // the page left it after the shell had run it already
  };
  struct Hooks {
    std::function<void(Key)> run;     // the page did not answer in time: run the key's command
    std::function<void(Key)> forget;  // the key will not be asked about again
  };

  KeyRouter(platform::Timers& timers, Hooks hooks) : timers_(timers), hooks_(std::move(hooks)) {}
  ~KeyRouter();
  KeyRouter(const KeyRouter&) = delete;
  KeyRouter& operator=(const KeyRouter&) = delete;

  // Which document has the keyboard now: the origin's own, or another's.
  void focused(bool ownDocument) { own_ = ownDocument; }
  bool ownFocused() const { return own_; }

  // A Ctrl or Alt key reaches the window, before the page or handed back by
  // it; `command` whether a command of the shell has it; `inPage` whether the
  // keyboard is in the page at all (on a window button the page never sees
  // the key, so there is no one to ask).
  Step arrived(Key key, bool command, bool inPage = true);

  // The page has started on the oldest Ctrl or Alt key it was given.
  void seen();

 private:
  struct Entry {
    Key key;
    bool command;
    platform::Timers::Id timer = 0;
    bool seen = false;
    bool ran = false;
  };
  void drop(std::deque<Entry>::iterator it);

  platform::Timers& timers_;
  Hooks hooks_;
  bool own_ = true;          // a new window's keyboard is in the start page
  std::deque<Entry> given_;  // keys given to the page, oldest first
};

}  // namespace velmora
