// velmora-screencopy: watches a region of a wlroots compositor's first output for the typing
// benchmark. One connection and one shared-memory buffer for as long as the region stays the same;
// each capture asks for the next frame that has damage (copy_with_damage), so nothing is polled and
// every frame the compositor shows with damage is seen.
//
// Commands, one a line on stdin:
//   watch X Y W H   watch that region (output pixels); the first frame is taken at once
//   save PATH       writes the last frame seen (rows top to bottom, the compositor's format)
// On stdout: "ready W H" (the output's size) at start, then
//   frame RECEIVED READY HASH   a frame whose pixels differ from the one before: when it was in
//                               this client's buffer and when the compositor presented it
//                               (CLOCK_MONOTONIC, ns), and a hash of its pixels
//   saved PATH W H STRIDE FORMAT, failed, error: ...
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace {

uint64_t monotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

// The multiplication wraps modulo 2^64. ready() compares the result to tell whether the pixels
// changed since the last frame.
uint64_t fnv1a(const uint8_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Owns both the Wayland buffer and the mapping behind it, but has no destructor: a copy shares the
// same pointers, and release() must be called by hand before the value is dropped or overwritten.
struct Buffer {
  wl_buffer* buffer = nullptr;
  uint8_t* data = nullptr;
  size_t size = 0;
  uint32_t format = 0, width = 0, height = 0, stride = 0;

  void release() {
    if (buffer) wl_buffer_destroy(buffer);
    if (data) munmap(data, size);
    *this = Buffer{};
  }
};

// Runs one frame at a time: capture() requests it, frameBuffer() notes the offer, copy() hands
// over a buffer, and ready() reads the result and calls capture() again. The listeners get this
// object as their data pointer, so it must stay at one address while they are in use.
struct Watcher {
  wl_shm* shm = nullptr;
  wl_output* output = nullptr;
  zwlr_screencopy_manager_v1* manager = nullptr;
  uint32_t managerVersion = 0;
  // Zero until the output's current mode arrives, which main() takes as no usable output.
  int32_t outputWidth = 0, outputHeight = 0;

  int32_t x = 0, y = 0, w = 0, h = 0;
  bool watching = false;
  // Set from capture() until the frame is ready, has failed or is replaced by watch(); null
  // otherwise.
  zwlr_screencopy_frame_v1* frame = nullptr;
  Buffer buffer;
  // The offered buffer of the frame in flight, until buffer_done (or, before version 3, at once).
  uint32_t offerFormat = 0, offerWidth = 0, offerHeight = 0, offerStride = 0;
  bool offered = false, first = true, frameInverted = false;
  std::vector<uint8_t> last;  // the last frame seen, top row first
  uint64_t lastHash = 0;
  bool haveLast = false;

  // Makes the buffer fit the current offer, keeping the old one when format, size and stride all
  // match. After a failure the buffer is empty.
  bool allocate() {
    if (buffer.buffer && buffer.format == offerFormat && buffer.width == offerWidth &&
        buffer.height == offerHeight && buffer.stride == offerStride)
      return true;
    buffer.release();
    const size_t size = size_t(offerStride) * offerHeight;
    const int fd = memfd_create("screencopy", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(size)) < 0) {
      std::perror("screencopy buffer");
      if (fd >= 0) close(fd);
      return false;
    }
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
      close(fd);
      return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int32_t(size));
    buffer.buffer = wl_shm_pool_create_buffer(pool, 0, int32_t(offerWidth), int32_t(offerHeight),
                                              int32_t(offerStride), offerFormat);
    // The buffer keeps the pool's memory alive and the mapping does not need the descriptor, so
    // both can go now.
    wl_shm_pool_destroy(pool);
    close(fd);
    buffer.data = static_cast<uint8_t*>(data);
    buffer.size = size;
    buffer.format = offerFormat;
    buffer.width = offerWidth;
    buffer.height = offerHeight;
    buffer.stride = offerStride;
    return true;
  }

  void capture();
  // Needs a complete offer. On failure the frame stays set and nothing more is captured until the
  // next watch().
  void copy() {
    if (!allocate()) {
      std::cout << "error: no buffer" << std::endl;
      return;
    }
    // The first frame of a region is taken at once; after it, only frames with damage.
    if (first || managerVersion < 2)
      zwlr_screencopy_frame_v1_copy(frame, buffer.buffer);
    else
      zwlr_screencopy_frame_v1_copy_with_damage(frame, buffer.buffer);
  }

  void ready(uint64_t readyNs) {
    // Taken before the copying and hashing below, so their cost does not count as delay.
    const uint64_t received = monotonicNs();
    zwlr_screencopy_frame_v1_destroy(frame);
    frame = nullptr;
    // Four bytes a pixel. Copying only these leaves the padding out of the hash: with width 100
    // and stride 512, 400 bytes of each row are kept.
    const size_t row = size_t(buffer.width) * 4;
    std::vector<uint8_t> pixels(row * buffer.height);
    for (uint32_t r = 0; r < buffer.height; ++r) {
      // An inverted frame starts with its bottom row: of 50 rows, output row 0 comes from row 49.
      const uint32_t from = frameInverted ? buffer.height - 1 - r : r;
      std::memcpy(pixels.data() + r * row, buffer.data + size_t(from) * buffer.stride, row);
    }
    const uint64_t hash = fnv1a(pixels.data(), pixels.size());
    first = false;
    // Damage does not mean changed pixels, so a frame with the same hash is passed over in
    // silence.
    if (!haveLast || hash != lastHash) {
      last.swap(pixels);
      lastHash = hash;
      haveLast = true;
      std::cout << "frame " << received << ' ' << readyNs << ' ' << hash << std::endl;
    }
    capture();
  }

  // Destroying a frame still in flight drops its later events, so the old region cannot report
  // into the new one.
  void watch(int32_t nx, int32_t ny, int32_t nw, int32_t nh) {
    if (frame) zwlr_screencopy_frame_v1_destroy(frame);
    frame = nullptr;
    x = nx, y = ny, w = nw, h = nh;
    watching = true;
    first = true;
    // The first frame of the region is then reported even if its hash equals the old one, and
    // save() refuses until it has come.
    haveLast = false;
    capture();
  }

  // The rows in the file are packed by ready(), so the stride reported is width times 4 and not
  // the buffer's own.
  void save(const std::string& path) {
    if (!haveLast) {
      std::cout << "error: no frame yet" << std::endl;
      return;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(last.data(), 1, last.size(), f) == last.size();
    if (f) std::fclose(f);
    if (!ok)
      std::cout << "error: cannot write " << path << std::endl;
    else
      std::cout << "saved " << path << ' ' << buffer.width << ' ' << buffer.height << ' ' << buffer.width * 4
                << ' ' << buffer.format << std::endl;
  }
};

void frameBuffer(void* data, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t width, uint32_t height,
                 uint32_t stride) {
  auto* w = static_cast<Watcher*>(data);
  w->offerFormat = format, w->offerWidth = width, w->offerHeight = height, w->offerStride = stride;
  w->offered = true;
  if (w->managerVersion < 3) w->copy();
}
void frameFlags(void* data, zwlr_screencopy_frame_v1*, uint32_t flags) {
  static_cast<Watcher*>(data)->frameInverted = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
}
// The protocol splits the seconds into two 32-bit halves: secHi 0, secLo 5 and nsec 7 give
// 5000000007.
void frameReady(void* data, zwlr_screencopy_frame_v1*, uint32_t secHi, uint32_t secLo, uint32_t nsec) {
  const uint64_t sec = (uint64_t(secHi) << 32) | secLo;
  static_cast<Watcher*>(data)->ready(sec * 1000000000u + nsec);
}
// Nothing is requested again after a failure; it takes a new watch command to resume.
void frameFailed(void* data, zwlr_screencopy_frame_v1*) {
  auto* w = static_cast<Watcher*>(data);
  zwlr_screencopy_frame_v1_destroy(w->frame);
  w->frame = nullptr;
  w->watching = false;
  std::cout << "failed" << std::endl;
}
void frameDamage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void frameDmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {}
void frameBufferDone(void* data, zwlr_screencopy_frame_v1*) {
  auto* w = static_cast<Watcher*>(data);
  if (!w->offered) {
    std::cout << "error: the compositor offers no shared-memory buffer" << std::endl;
    return;
  }
  w->copy();
}
const zwlr_screencopy_frame_v1_listener frameListener{frameBuffer, frameFlags,  frameReady,     frameFailed,
                                                      frameDamage, frameDmabuf, frameBufferDone};

// Defined here because it needs frameListener, whose handlers need the complete Watcher. The 0
// leaves the cursor out of the picture. The request is only queued; the flush in main() sends it.
void Watcher::capture() {
  if (!watching) return;
  offered = false;
  frame = zwlr_screencopy_manager_v1_capture_output_region(manager, 0, output, x, y, w, h);
  zwlr_screencopy_frame_v1_add_listener(frame, &frameListener, this);
}

void outputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                    int32_t) {}
void outputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  auto* w = static_cast<Watcher*>(data);
  if (flags & WL_OUTPUT_MODE_CURRENT) w->outputWidth = width, w->outputHeight = height;
}
// Version 1 of wl_output, as bound in global(), sends neither of the two events left null.
const wl_output_listener outputListener{outputGeometry, outputMode, nullptr, nullptr};

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* w = static_cast<Watcher*>(data);
  if (!std::strcmp(interface, wl_shm_interface.name)) {
    w->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (!std::strcmp(interface, wl_output_interface.name) && !w->output) {
    w->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
    wl_output_add_listener(w->output, &outputListener, w);
  } else if (!std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name)) {
    // Capped at the version whose events frameListener covers: a compositor with version 5 is
    // bound at 3.
    w->managerVersion = version < 3 ? version : 3;
    w->manager = static_cast<zwlr_screencopy_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, w->managerVersion));
  }
}
void globalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener{global, globalRemoved};

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "cannot connect to the Wayland display\n");
    return 1;
  }
  Watcher w;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registryListener, &w);
  wl_display_roundtrip(display);
  // The first roundtrip brings the globals and binds them; the second brings the events of the
  // bound objects, among them the output's mode.
  wl_display_roundtrip(display);
  if (!w.shm || !w.output || !w.manager || !w.outputWidth) {
    std::fprintf(stderr, "the compositor offers no output, shared memory or screencopy\n");
    return 1;
  }
  std::cout << "ready " << w.outputWidth << ' ' << w.outputHeight << std::endl;

  std::string pending;
  pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
    // Requests made while handling events or commands wait in a buffer; without this, poll could
    // sleep on an unsent capture.
    wl_display_flush(display);
    if (poll(fds, 2, -1) < 0) {
      wl_display_cancel_read(display);
      if (errno == EINTR) continue;
      return 1;
    }
    if (fds[0].revents & POLLIN) {
      if (wl_display_read_events(display) < 0) return 1;
    } else {
      wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0) {
      std::cout << "error: the display went away" << std::endl;
      return 1;
    }
    if (fds[0].revents & (POLLERR | POLLHUP)) return 1;
    // A closed stdin can show up as POLLHUP alone; read() then returns 0 and the loop ends.
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char chunk[4096];
      const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
      if (n <= 0) break;
      pending.append(chunk, size_t(n));
      // A chunk may hold several lines or end inside one; the unfinished rest stays in `pending`
      // until a later read completes it.
      for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
        std::istringstream in(pending.substr(0, end));
        pending.erase(0, end + 1);
        std::string command;
        in >> command;
        if (command == "watch") {
          int32_t x = 0, y = 0, width = 0, height = 0;
          if (in >> x >> y >> width >> height && width > 0 && height > 0)
            w.watch(x, y, width, height);
          else
            std::cout << "error: four numbers expected" << std::endl;
        } else if (command == "save") {
          // One word, so PATH ends at the first whitespace.
          std::string path;
          in >> path;
          w.save(path);
        } else {
          std::cout << "error: unknown command: " << command << std::endl;
        }
      }
    }
  }
  if (w.frame) zwlr_screencopy_frame_v1_destroy(w.frame);
  w.buffer.release();
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
