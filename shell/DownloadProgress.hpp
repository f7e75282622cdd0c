#pragma once
// When the window shows a download's progress: only once it has run for a
// second (most downloads are over before anyone could read a row), at most a
// few times a second while it runs, and no more once it has ended.
#include <cstdint>
#include <string>

namespace velmora::DownloadProgress {

inline constexpr int showAfterSeconds = 1;
inline constexpr int64_t refreshMicroseconds = 250'000;

enum class Step {
  None,
  Show,     // the row appears, with what has arrived
  Refresh,  // the row shows what has arrived now
  Later,    // a refresh is due once refreshIn() has passed: flush() then
  Hide,     // the row goes
};

// One download, from its start. Times are monotonic microseconds.
class Tracker {
 public:
  // The second since the start has passed.
  Step due(int64_t now);
  // More of it arrived; `total` 0 when the server announced no length.
  Step received(int64_t now, uint64_t bytes, uint64_t total);
  // The refresh a received() put off.
  Step flush(int64_t now);
  int64_t refreshIn(int64_t now) const { return refreshMicroseconds - (now - lastShown_); }
  // Finished, failed or cancelled.
  Step ended();

  bool shown() const { return shown_; }
  uint64_t bytes() const { return bytes_; }
  uint64_t total() const { return total_; }
  // How much of it is there, 0 to 1; below 0 when the length is unknown.
  double fraction() const;

 private:
  bool shown_ = false, ended_ = false, pending_ = false;
  int64_t lastShown_ = 0;
  uint64_t bytes_ = 0, total_ = 0;
};

// What the row says of the bytes: "3.1 kB of 16.4 kB", or "3.1 kB" with no
// length known.
std::string text(uint64_t bytes, uint64_t total);

}  // namespace velmora::DownloadProgress
