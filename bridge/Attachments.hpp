#pragma once
// The long strings of a bridge message, which travel beside its JSON text in
// a file (a memfd from the web process) instead of escaped inside it. The
// JSON text holds each one as "\u0000" and its index. One that is the
// canonical Base64 of some bytes travels as those bytes and becomes a binary
// value, which stands for that Base64 text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::Server {

class Attachments {
 public:
  Attachments() = default;
  // Takes the descriptor; the strings lie in it one after another with these
  // sizes in bytes, each held as its kind says: 't' its UTF-8, 'b' the bytes
  // it is the Base64 of.
  Attachments(int fd, std::vector<uint64_t> sizes, std::string kinds)
      : fd_(fd), sizes_(std::move(sizes)), kinds_(std::move(kinds)) {}
  ~Attachments();
  Attachments(Attachments&& other) noexcept;
  Attachments& operator=(Attachments&& other) noexcept;
  Attachments(const Attachments&) = delete;
  Attachments& operator=(const Attachments&) = delete;

  bool empty() const { return fd_ < 0; }
  // Bytes in all, as the sizes say.
  uint64_t size() const;

  // The strings as values (a string or a binary value), read once, on any
  // thread; the file is emptied as it is read so the message is not held
  // twice meanwhile. Nothing when the file holds less than the sizes say, a
  // kind is unknown or a text is not UTF-8.
  std::optional<std::vector<nlohmann::json>> read();

 private:
  int fd_ = -1;
  std::vector<uint64_t> sizes_;
  std::string kinds_;
};

// A string of a message: a string value, or the Base64 text a binary value
// stands for. Nothing for any other value.
std::optional<std::string> stringOf(const nlohmann::json& value);

}  // namespace velmora::Server
