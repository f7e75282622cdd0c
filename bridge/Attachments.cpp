/*
 * Turns the long strings of a message, packed end to end in one file, back into JSON values. The
 * object owns the descriptor: moving hands it over, and a successful read() closes it, so a second
 * read() gives nothing. read() first checks the sizes against the file's length, then walks the
 * file with one offset that readInto() carries from string to string. stringOf() gives the text of
 * either kind of value.
 */
#include "bridge/Attachments.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <numeric>

#include <simdjson.h>

#include "bridge/Base64.hpp"

namespace velmora::Server {

Attachments::~Attachments() {
  if (fd_ >= 0) close(fd_);
}

Attachments::Attachments(Attachments&& other) noexcept
    : fd_(other.fd_), sizes_(std::move(other.sizes_)), kinds_(std::move(other.kinds_)) {
  // Leaves the source empty, so its destructor does not close the descriptor now held here.
  other.fd_ = -1;
}

Attachments& Attachments::operator=(Attachments&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    sizes_ = std::move(other.sizes_);
    kinds_ = std::move(other.kinds_);
    other.fd_ = -1;
  }
  return *this;
}

uint64_t Attachments::size() const {
  uint64_t total = 0;
  for (uint64_t s : sizes_) {
    // Stops at the maximum instead of wrapping, and no file length can equal that, so read()
    // refuses such sizes.
    if (s > UINT64_MAX - total) return UINT64_MAX;
    total += s;
  }
  return total;
}

namespace {

// Grows `out` by `size` bytes read from `fd` at `at`, a piece at a time (never
// touching more memory than is read), each piece punched out of the file
// once read.
template <typename Bytes>
bool readInto(int fd, off_t& at, uint64_t size, Bytes& out) {
  constexpr size_t piece = 4 << 20;
  out.reserve(size);
  while (out.size() < size) {
    const size_t from = out.size();
    out.resize(from + std::min<uint64_t>(piece, size - from));
    const ssize_t n = pread(fd, out.data() + from, out.size() - from, at);
    if (n < 0 && errno == EINTR) {
      // Takes back the room made for this piece, or the loop would count bytes never read.
      out.resize(from);
      continue;
    }
    if (n <= 0) return false;
    out.resize(from + size_t(n));
    // Best effort: a file that cannot punch holes is only freed when closed.
    fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, n);
    at += n;
  }
  return true;
}

}  // namespace

std::optional<std::vector<nlohmann::json>> Attachments::read() {
  if (fd_ < 0 || kinds_.size() != sizes_.size()) return std::nullopt;
  struct stat st;
  // Checked before readInto() reserves memory, so the sizes cannot ask for more than the file's
  // length.
  if (fstat(fd_, &st) != 0 || uint64_t(st.st_size) != size()) return std::nullopt;
  std::vector<nlohmann::json> out;
  out.reserve(sizes_.size());
  off_t at = 0;
  for (size_t i = 0; i < sizes_.size(); ++i) {
    if (kinds_[i] == 't') {
      std::string text;
      if (!readInto(fd_, at, sizes_[i], text) || !simdjson::validate_utf8(text.data(), text.size()))
        return std::nullopt;
      out.emplace_back(std::move(text));
    } else if (kinds_[i] == 'b') {
      nlohmann::json::binary_t::container_type bytes;
      if (!readInto(fd_, at, sizes_[i], bytes)) return std::nullopt;
      out.push_back(nlohmann::json::binary(std::move(bytes)));
    } else {
      return std::nullopt;
    }
  }
  close(fd_);
  fd_ = -1;
  return out;
}

std::optional<std::string> stringOf(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (!value.is_binary()) return std::nullopt;
  const auto& bytes = value.get_binary();
  return encodeBase64({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

}  // namespace velmora::Server
