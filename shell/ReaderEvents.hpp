#pragma once
// What a screen reader follows in the page. The engine's sandboxed web process
// sends an event only when a listener for it was registered with the registry
// before the process started: its bus proxy drops the registry's later news of
// listeners. So the shell registers these itself, and the first page waits for
// that, so that a screen reader started at any time hears the page.
#include <cstddef>
#include <string_view>
#include <vector>

namespace velmora::ReaderEvents {

// The events, as a reader registers them (AT-SPI's "class:name:detail").
const std::vector<std::string_view>& followed();

// How long the first page waits for the registrations, in ms: a registry that
// does not answer costs the start no more than this.
inline constexpr int waitMs = 2000;

// Holds the first page until every registration is answered (either way), or
// until it is given up on; it opens once.
class Gate {
 public:
  explicit Gate(size_t expected) : left_(expected), open_(expected == 0) {}
  // Each says whether the gate opened just now.
  bool answered();
  bool givenUp();
  bool open() const { return open_; }

 private:
  size_t left_;
  bool open_;
};

}  // namespace velmora::ReaderEvents
