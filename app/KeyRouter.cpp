/*
 * Keeps a short queue of keys given to the page and follows each one through its second arrival,
 * seen() or a timer. A command key starts the timer; seen() stops it but leaves the entry, so that
 * a key handed back later is still recognised and its command run.
 */
#include "app/KeyRouter.hpp"

#include <algorithm>

namespace velmora {

KeyRouter::~KeyRouter() {
  for (const Entry& e : given_)
    if (e.timer) timers_.cancel(e.timer);
}

void KeyRouter::drop(std::deque<Entry>::iterator it) {
  if (it->timer) timers_.cancel(it->timer);
  const Key key = it->key;
  given_.erase(it);
  if (hooks_.forget) hooks_.forget(key);
}

KeyRouter::Step KeyRouter::arrived(Key key, bool command, bool inPage) {
  auto it = std::find_if(given_.begin(), given_.end(), [key](const Entry& e) { return e.key == key; });
  if (it != given_.end()) {  // handed back: the page left it
    const bool ran = it->ran;
    drop(it);
    if (ran) return Step::Swallow;
    return command ? Step::Run : Step::PassOn;
  }
  if (!inPage) return command ? Step::Run : Step::PassOn;
  if (command && !own_) return Step::Run;  // the shell first; the frame gets what it declines
  given_.push_back({key, command});
  Entry& entry = given_.back();
  if (command)
    entry.timer = timers_.start(answerSeconds, [this, key] {
      // Searched again by key, as erasing from the deque can invalidate references to its entries.
      auto e = std::find_if(given_.begin(), given_.end(), [key](const Entry& x) { return x.key == key; });
      if (e == given_.end()) return;
      e->timer = 0;
      // Remembered so that a late hand-back is swallowed rather than running the command twice.
      e->ran = true;
      if (hooks_.run) hooks_.run(key);
    });
  while (given_.size() > remembered) drop(given_.begin());
  return Step::PassOn;
}

void KeyRouter::seen() {
  auto it = std::find_if(given_.begin(), given_.end(), [](const Entry& e) { return !e.seen; });
  if (it == given_.end()) return;
  it->seen = true;
  if (it->timer) {
    timers_.cancel(it->timer);
    it->timer = 0;
  }
}

}  // namespace velmora
