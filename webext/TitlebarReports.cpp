#include "TitlebarReports.hpp"

#include <errno.h>
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "Binding.hpp"
#include "app/Identity.hpp"

namespace {

// Never blocks the page: what the socket does not take yet waits here, in order.
constexpr std::size_t maxQueued = std::size_t(1) << 20;

struct Line {
  int fd = -1;
  std::string queued;
  guint watch = 0;
  bool warned = false;

  ~Line() {
    if (watch) g_source_remove(watch);
    if (fd >= 0) ::close(fd);
  }
};

constexpr char lineKey[] = "velmora-titlebar-line";
constexpr const char* titlebarChannel = velmora::Identity::titlebarChannel;

// Writes what it can; false when the line is gone (the UI process closed it).
bool push(Line& line) {
  while (!line.queued.empty()) {
    const ssize_t n = send(line.fd, line.queued.data(), line.queued.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;
    line.queued.erase(0, std::size_t(n));
  }
  return true;
}

void close(Line& line) {
  if (line.watch) g_source_remove(line.watch);
  line.watch = 0;
  if (line.fd >= 0) ::close(line.fd);
  line.fd = -1;
  line.queued.clear();
}

gboolean onWritable(gint, GIOCondition, gpointer data) {
  auto& line = *static_cast<Line*>(data);
  if (!push(line)) {
    line.watch = 0;
    close(line);
    return G_SOURCE_REMOVE;
  }
  if (!line.queued.empty()) return G_SOURCE_CONTINUE;
  line.watch = 0;
  return G_SOURCE_REMOVE;
}

void onPageCreated(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  // Only this process writes, only the UI process reads.
  shutdown(ends[0], SHUT_RD);
  shutdown(ends[1], SHUT_WR);
  auto* line = new Line;
  line->fd = ends[0];
  g_object_set_data_full(G_OBJECT(page), lineKey, line, [](gpointer l) { delete static_cast<Line*>(l); });
  g_autoptr(GUnixFDList) fds = g_unix_fd_list_new_from_array(&ends[1], 1);  // takes the descriptor
  webkit_web_page_send_message_to_view(
      page,
      webkit_user_message_new_with_fd_list(velmora::Identity::titlebarLine, g_variant_new("(h)", 0), fds),
      nullptr, nullptr, nullptr);
}

// "#rrggbbaa", lower-case.
bool isColour(const std::string& text) {
  if (text.size() != 9 || text[0] != '#') return false;
  for (size_t i = 1; i < text.size(); ++i)
    if (!g_ascii_isdigit(text[i]) && !(text[i] >= 'a' && text[i] <= 'f')) return false;
  return true;
}

}  // namespace

void carryTitlebarReports(WebKitWebProcessExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
}

bool sendTitlebarReport(WebKitWebPage* page, const velmora::TitlebarWire::Report& report) {
  auto* line = static_cast<Line*>(g_object_get_data(G_OBJECT(page), lineKey));
  if (!line) return false;
  if (line->fd < 0) return true;  // the UI process let it go: it takes no more reports of this page
  const std::string frame = velmora::TitlebarWire::frame(report);
  if (line->queued.size() + frame.size() > maxQueued) {
    // Only a flood of posts gets here; the title bar script posts a change at a time.
    if (!std::exchange(line->warned, true))
      g_warning("Title bar reports are coming faster than they are read");
    return true;
  }
  line->queued += frame;
  if (line->watch) return true;  // behind those still waiting
  if (!push(*line)) {
    close(*line);
    return true;
  }
  if (!line->queued.empty()) line->watch = g_unix_fd_add(line->fd, G_IO_OUT, onWritable, line);
  return true;
}

// sendTitlebar(body, origin), called by the title bar handler's postMessage with "true", "false", a
// colour or "null"; anything else is not sent.
gboolean nativeSendTitlebar(GPtrArray* arguments, gpointer data) {
  if (arguments->len != 2) return TRUE;
  Binding* binding = static_cast<Held*>(data)->get();
  std::string body = takeString(static_cast<JSCValue*>(g_ptr_array_index(arguments, 0)), "null");
  if (body != "true" && body != "false" && !isColour(body)) body = "null";
  g_autofree char* origin = g_utf8_make_valid(
      takeString(static_cast<JSCValue*>(g_ptr_array_index(arguments, 1)), "null").c_str(), -1);
  g_autoptr(WebKitWebPage) page = static_cast<WebKitWebPage*>(g_weak_ref_get(&binding->page));
  if (!page) return TRUE;
  if (sendTitlebarReport(page, {binding->documentUrl, origin, body, binding->mainFrame})) return TRUE;
  webkit_web_page_send_message_to_view(
      page,
      webkit_user_message_new(titlebarChannel, g_variant_new("(sssb)", binding->documentUrl, origin,
                                                             body.c_str(), binding->mainFrame)),
      nullptr, nullptr, nullptr);
  return TRUE;
}
