/*
 * Turns a download's events into steps for its row. The tracker holds no clock or timer: the
 * caller passes the time in and carries out the returned step, calling flush() after a Later.
 */
#include "shell/DownloadProgress.hpp"

#include <glib.h>
#include <glib/gi18n.h>

namespace velmora::DownloadProgress {

Step Tracker::due(int64_t now) {
  if (ended_ || shown_) return Step::None;
  shown_ = true;
  pending_ = false;
  lastShown_ = now;
  return Step::Show;
}

Step Tracker::received(int64_t now, uint64_t bytes, uint64_t total) {
  // Stored even while the row is hidden or a refresh waits, so the next step shows the latest
  // counts.
  bytes_ = bytes;
  total_ = total;
  if (!shown_ || ended_) return Step::None;
  // Shown at 0, data at 100,000 gives Later with 150,000 left; a refresh made here clears
  // pending_, so a late flush() does nothing.
  if (now - lastShown_ >= refreshMicroseconds) {
    pending_ = false;
    lastShown_ = now;
    return Step::Refresh;
  }
  if (pending_) return Step::None;  // one refresh is already put off
  pending_ = true;
  return Step::Later;
}

Step Tracker::flush(int64_t now) {
  if (!pending_ || ended_) return Step::None;
  pending_ = false;
  lastShown_ = now;
  return Step::Refresh;
}

Step Tracker::ended() {
  if (ended_) return Step::None;
  ended_ = true;
  pending_ = false;
  return shown_ ? Step::Hide : Step::None;
}

double Tracker::fraction() const {
  if (total_ == 0) return -1;
  return bytes_ >= total_ ? 1.0 : double(bytes_) / double(total_);
}

std::string text(uint64_t bytes, uint64_t total) {
  g_autofree char* got = g_format_size(bytes);
  if (total == 0) return got;
  g_autofree char* all = g_format_size(total);
  // Translators: a download's progress, "3.1 kB of 16.4 kB"
  g_autofree char* said = g_strdup_printf(_("%s of %s"), got, all);
  return said;
}

}  // namespace velmora::DownloadProgress
