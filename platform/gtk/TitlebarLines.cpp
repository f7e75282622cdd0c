#include "platform/gtk/TitlebarLines.hpp"

#include <errno.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace velmora::gtk {
namespace {

// What one read takes at most: a page posting without end cannot hold the main loop.
constexpr std::size_t budget = std::size_t(1) << 20;

}  // namespace

struct TitlebarLines::Line {
  TitlebarLines* owner;
  int fd;
  guint watch = 0;
  TitlebarWire::Reader reader;

  Line(TitlebarLines* o, int f) : owner(o), fd(f) {}
  ~Line() {
    if (watch) g_source_remove(watch);
    close(fd);
  }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
};

TitlebarLines::TitlebarLines(std::function<void(const TitlebarWire::Report&)> report)
    : report_(std::move(report)) {}

TitlebarLines::~TitlebarLines() = default;

void TitlebarLines::take(int fd) {
  if (!g_unix_set_fd_nonblocking(fd, TRUE, nullptr)) {
    close(fd);
    return;
  }
  auto& line = *lines_.emplace_back(std::make_unique<Line>(this, fd));
  // Beside input, not behind it as the engine's messages are; every press reads the lines first anyway.
  line.watch = g_unix_fd_add_full(
      G_PRIORITY_DEFAULT, fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](gint, GIOCondition, gpointer data) -> gboolean {
        auto* l = static_cast<Line*>(data);
        if (l->owner->read(*l)) return G_SOURCE_CONTINUE;
        l->watch = 0;  // removed as this returns
        l->owner->drop(l);
        return G_SOURCE_REMOVE;
      },
      &line, nullptr);
}

void TitlebarLines::drain() {
  std::vector<Line*> done;
  for (auto& line : lines_)
    if (!read(*line)) done.push_back(line.get());
  for (Line* line : done) drop(line);
}

bool TitlebarLines::read(Line& line) {
  char chunk[16384];
  for (std::size_t taken = 0; taken < budget;) {
    const ssize_t n = recv(line.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;  // the page's process has ended
    taken += std::size_t(n);
    for (const auto& report : line.reader.feed({chunk, std::size_t(n)})) report_(report);
    if (line.reader.broken()) {
      g_warning("The title bar's socket carried something that is no report; it is closed");
      return false;
    }
  }
  return true;
}

void TitlebarLines::drop(Line* line) {
  std::erase_if(lines_, [line](const auto& l) { return l.get() == line; });
}

}  // namespace velmora::gtk
