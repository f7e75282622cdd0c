#include "shell/Downloads.hpp"

#include <limits>

namespace velmora::Downloads {
namespace {

// The longest start of `s` in at most `room` bytes that ends between two
// UTF-8 characters.
std::string cut(const std::string& s, size_t room) {
  if (s.size() <= room) return s;
  size_t end = room;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

}  // namespace

std::string chosenName(std::string_view suggested) {
  while (!suggested.empty() && suggested.back() == '/') suggested.remove_suffix(1);
  const size_t slash = suggested.rfind('/');
  std::string name(slash == std::string_view::npos ? suggested : suggested.substr(slash + 1));
  // Names that would step out of the folder, or be the folder, are no name.
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

std::pair<std::string, std::string> splitName(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {name, ""};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string numberedName(const std::string& base, const std::string& extension, unsigned long long n,
                         size_t nameMax) {
  const std::string number = n <= 1 ? "" : " " + std::to_string(n);
  const std::string dotted = extension.empty() ? "" : "." + extension;
  if (base.size() + number.size() + dotted.size() <= nameMax) return base + number + dotted;
  std::string name;
  // The extension says what opens the file, so it stays while the base keeps
  // at least half the room; a shorter base still tells the files apart.
  if (!dotted.empty() && number.size() + dotted.size() <= nameMax / 2) {
    const std::string kept = cut(base, nameMax - number.size() - dotted.size());
    if (!kept.empty()) name = kept + number + dotted;
  }
  if (name.empty() && number.size() < nameMax) {
    const std::string kept = cut(base + dotted, nameMax - number.size());
    if (!kept.empty()) name = kept + number;
  }
  if (name == "." || name == "..") return {};
  return name;
}

std::string destination(const std::string& folder, std::string_view suggested,
                        const std::function<bool(const std::string&)>& taken) {
  // The same search as a reservation's, on names of any length.
  return *reserve(
      folder, suggested, std::numeric_limits<size_t>::max(),
      [&taken](const std::string& path) { return taken(path) ? Created::Exists : Created::Created; },
      [](const std::string&) { return false; });
}

size_t usableNameMax(long reported) {
  const size_t limit = reported > 0 ? size_t(reported) : defaultNameMax;
  const size_t aside = partialSuffix.size() + 1;
  // A file system of very short names gets what it takes; the engine's partial
  // file may then not fit, and the download fails as it would anyway.
  return limit > 2 * aside ? limit - aside : limit;
}

std::optional<std::string> reserve(const std::string& folder, std::string_view suggested, size_t nameMax,
                                   const std::function<Created(const std::string&)>& createExclusive,
                                   const std::function<bool(const std::string&)>& exists) {
  const auto [base, extension] = splitName(chosenName(suggested));
  size_t limit = nameMax > 0 ? nameMax : defaultNameMax;
  for (unsigned long long n = 1;; ++n) {
    const std::string name = numberedName(base, extension, n, limit);
    if (name.empty()) return std::nullopt;
    const std::string path = folder + "/" + name;
    if (exists(path + std::string(partialSuffix))) continue;
    switch (createExclusive(path)) {
      case Created::Created:
        return path;
      case Created::Exists:
        break;
      case Created::NameTooLong:
        // The limit told was wrong (eCryptfs, some network shares): shorter,
        // and counting from the plain name again.
        limit = name.size() - 1;
        n = 0;
        break;
      case Created::Failed:
        return std::nullopt;
    }
  }
}

bool stillReserved(const FileState& made, const std::optional<FileState>& now) {
  return now && now->regular && now->device == made.device && now->inode == made.inode && now->size == 0;
}

Ending ended(bool failed, const std::optional<FileState>& reserved, const std::optional<FileState>& now) {
  if (failed) return {false, reserved && stillReserved(*reserved, now)};
  return {now.has_value(), false};
}

}  // namespace velmora::Downloads
