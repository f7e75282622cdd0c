#pragma once
// The long strings of a bridge message, which travel beside its JSON text in
// a file (a memfd from the web process) instead of escaped inside it. The
// JSON text holds each one as "\u0000" and its index.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::Server {

class Attachments {
 public:
  Attachments() = default;
  // Takes the descriptor; the strings lie in it one after another with these
  // sizes in bytes.
  Attachments(int fd, std::vector<uint64_t> sizes) : fd_(fd), sizes_(std::move(sizes)) {}
  ~Attachments();
  Attachments(Attachments&& other) noexcept;
  Attachments& operator=(Attachments&& other) noexcept;
  Attachments(const Attachments&) = delete;
  Attachments& operator=(const Attachments&) = delete;

  bool empty() const { return fd_ < 0; }
  // Bytes in all, as the sizes say.
  uint64_t size() const;

  // The strings, read once (on any thread); the file is emptied as it is read
  // so the message is not held twice meanwhile. Nothing when the file holds
  // less than the sizes say or a string is not UTF-8.
  std::optional<std::vector<std::string>> read();

 private:
  int fd_ = -1;
  std::vector<uint64_t> sizes_;
};

}  // namespace velmora::Server
