#pragma once
// The window's search bar: what each of its commands and the user's typing
// ask of the bar and of the engine's search in the page, and what the bar
// says of the matches.
#include <optional>
#include <string>
#include <vector>

namespace velmora::Find {

enum class Effect {
  ShowBar,
  HideBar,
  FocusEntry,  // with its text selected, ready to be typed over
  FocusPage,
  Search,    // the bar's text, from the start, highlighting every match
  Next,      // the match after the current one, wrapping around
  Previous,  // the one before it
  Finish,    // no search: the page's highlights go
};

class Bar {
 public:
  // Find… (Ctrl+F): opens the bar, or takes the keyboard back to it.
  std::vector<Effect> open();
  // Find Next / Find Previous (Ctrl+G / Shift+Ctrl+G); with nothing to
  // look for, as Find….
  std::vector<Effect> step(bool forward);
  // The user changed the bar's text.
  std::vector<Effect> changed(std::string text);
  // Escape or the bar's close button: the keyboard goes back to the page.
  std::vector<Effect> close();
  // A new document in the page: a search under way starts again on it.
  std::vector<Effect> loaded();

  bool isOpen() const { return open_; }
  const std::string& text() const { return text_; }

 private:
  bool open_ = false;
  std::string text_;  // kept while closed, as the next Find… starts from it
};

// What the bar says: how many matches the engine counted (none: it found
// nothing), or nothing while there is no search.
std::string summary(std::optional<unsigned> matches, bool searching);

// The most matches the engine is asked to count and highlight; more are
// reported as this many.
inline constexpr unsigned maxMatches = 1000;

}  // namespace velmora::Find
