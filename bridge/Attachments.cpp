#include "bridge/Attachments.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <numeric>

#include <simdjson.h>

namespace velmora::Server {

Attachments::~Attachments() {
  if (fd_ >= 0) close(fd_);
}

Attachments::Attachments(Attachments&& other) noexcept : fd_(other.fd_), sizes_(std::move(other.sizes_)) {
  other.fd_ = -1;
}

Attachments& Attachments::operator=(Attachments&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    sizes_ = std::move(other.sizes_);
    other.fd_ = -1;
  }
  return *this;
}

uint64_t Attachments::size() const {
  uint64_t total = 0;
  for (uint64_t s : sizes_) {
    if (s > UINT64_MAX - total) return UINT64_MAX;
    total += s;
  }
  return total;
}

std::optional<std::vector<std::string>> Attachments::read() {
  if (fd_ < 0) return std::nullopt;
  struct stat st;
  if (fstat(fd_, &st) != 0 || uint64_t(st.st_size) != size()) return std::nullopt;
  // Pieces small enough that reading and freeing keep pace.
  constexpr size_t piece = 4 << 20;
  std::vector<std::string> out;
  out.reserve(sizes_.size());
  off_t at = 0;
  for (uint64_t size : sizes_) {
    std::string& s = out.emplace_back();
    s.resize(size);
    for (size_t done = 0; done < size;) {
      const ssize_t n = pread(fd_, s.data() + done, std::min<size_t>(piece, size - done), at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      // Best effort: a file that cannot punch holes is only freed when closed.
      fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, n);
      done += size_t(n);
      at += n;
    }
    if (!simdjson::validate_utf8(s.data(), s.size())) return std::nullopt;
  }
  close(fd_);
  fd_ = -1;
  return out;
}

}  // namespace velmora::Server
