#pragma once
// The title bar channel's own line from the web process extension: a socket
// the extension hands over once per page, on which it writes each report as
// a frame. The engine's messages reach the UI process's main loop behind
// input, so a press made just after the page saw the pointer over the empty
// band would find the flag as it was before; the shell reads this line
// before it decides a press. Plain bytes, so that both ends share this code.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::TitlebarWire {

// One report as the extension carries it: what TitlebarChannel::Message holds.
struct Report {
  std::string url, origin, body;
  bool mainFrame = false;
  bool operator==(const Report&) const = default;
};

// Longest frame either end takes, the sender's URL and origin included. The
// extension sends a report from a longer URL with an empty URL instead, which
// belongs to no origin: it is dropped as any report from a stranger is.
inline constexpr std::size_t maxFrame = std::size_t(1) << 22;
// The body is the extension's own text, "true", "false", "null" or "#rrggbbaa".
inline constexpr std::size_t maxBody = 9;

// A frame: its length (4 bytes, little-endian), whether the sender is the main
// frame's document, the body's length, the body, the URL's length (4 bytes),
// the URL and, to the end, the origin.
std::string frame(const Report& report);

// The reports out of the bytes as they arrive, split anywhere.
class Reader {
 public:
  // The reports completed by `bytes`, in order. A frame that cannot be one
  // (too long, a body too long, lengths that do not add up) ends the line:
  // nothing is taken from it after that.
  std::vector<Report> feed(std::string_view bytes);
  bool broken() const { return broken_; }

 private:
  std::string pending_;
  bool broken_ = false;
};

}  // namespace velmora::TitlebarWire
