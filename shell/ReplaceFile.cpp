/*
 * Writes new contents to a temporary in the target's own folder, flushes it and renames it over
 * the target, which a rename can do only within one filesystem. replace() tries an unnamed file
 * first, then a hidden one with ":" in its name, then one without, unless told to start further
 * on. isTemporary() and removeStale() deal with what an interrupted run leaves under the ":"
 * names.
 */
#include "shell/ReplaceFile.hpp"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velmora::ReplaceFile {
namespace {

// A ":" no page path holds (they are cleaned of it), so these names are ours.
constexpr std::string_view prefix = ".velmora-partial:";
// As long as the other prefix but different in its last character, so isTemporary() never matches
// these names and removeStale() leaves them alone.
constexpr std::string_view colonFreePrefix = ".velmora-partial-";
constexpr size_t suffixLength = 6;
// isTemporary() checks against this set too, so randomName() must draw from nothing else.
constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string folderOf(const std::string& path) {
  g_autofree char* dir = g_path_get_dirname(path.c_str());
  return std::string(dir);
}

std::string randomName(const std::string& folder) {
  std::string name = folder + "/" + std::string(prefix);
  for (size_t i = 0; i < suffixLength; ++i) name += letters[g_random_int_range(0, int(letters.size()))];
  return name;
}

// False when the contents report failure, a write fails or the flush does. The flush has to come
// before the caller's rename, or the target's name could point to data not yet on disk.
bool writeAll(int fd, const Contents& contents) {
  const bool made = contents([fd](std::string_view bytes) {
    while (!bytes.empty()) {
      // write() may take only part of a piece, so the loop goes on with the rest. A signal's
      // interruption is retried, and a result of 0 counts as failure so the loop cannot run
      // forever.
      const ssize_t n = write(fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(size_t(n));
    }
    return true;
  });
  return made && fsync(fd) == 0;
}

// A successful rename uses up the temporary name; after a failed one the file is deleted here, so
// callers have nothing to clean up.
bool renameOver(const std::string& temporary, const std::string& path) {
  if (g_rename(temporary.c_str(), path.c_str()) == 0) return true;
  g_unlink(temporary.c_str());
  return false;
}

// linkat() cannot replace an existing file, so the finished file first gets a random name and is
// then renamed over the target. Filesystems without O_TMPFILE fail at open(), before the contents
// are asked for.
bool throughUnnamed(const std::string& path, const Contents& contents, int mode) {
  const std::string folder = folderOf(path);
  const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool done = false;
  if (writeAll(fd, contents)) {
    // Unprivileged linkat() of an unnamed file goes through /proc.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // Only a name already taken is worth another try with a new one; any other error ends the
    // loop. Once linked, the rename's result is final.
    for (int attempt = 0; attempt < 16 && !done; ++attempt) {
      const std::string temporary = randomName(folder);
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        done = renameOver(temporary, path);
        break;
      }
      if (errno != EEXIST) break;
    }
  }
  // The descriptor must stay open until linkat() is done, since the /proc path goes through it. A
  // file never linked vanishes with this close.
  close(fd);
  return done;
}

enum class Outcome { Replaced, NotCreated, Failed };

Outcome throughNamed(const std::string& path, const Contents& contents, int mode, std::string_view start) {
  // g_mkstemp_full() overwrites the six X's in place, so afterwards this string is the real name.
  std::string temporary = folderOf(path) + "/" + std::string(start) + std::string(suffixLength, 'X');
  const int fd = g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, mode);
  // The contents have not been called yet, so the caller can try another name at no cost.
  if (fd < 0) return Outcome::NotCreated;
  const bool written = writeAll(fd, contents);
  close(fd);
  if (!written) {
    g_unlink(temporary.c_str());
    return Outcome::Failed;
  }
  return renameOver(temporary, path) ? Outcome::Replaced : Outcome::Failed;
}

}  // namespace

bool replace(const std::string& path, std::string_view bytes, Temporary first, int mode) {
  return replace(
      path, [bytes](const auto& put) { return put(bytes); }, first, mode);
}

// The contents may run twice, once for the unnamed file and once for a named one, but no more: the
// last kind is tried only when the one before it could not be created.
bool replace(const std::string& path, const Contents& contents, Temporary first, int mode) {
  if (first == Temporary::Unnamed && throughUnnamed(path, contents, mode)) return true;
  if (first != Temporary::NamedWithoutColon) {
    const Outcome named = throughNamed(path, contents, mode, prefix);
    // Filesystems that refuse ":" in names refuse only its creation.
    if (named != Outcome::NotCreated) return named == Outcome::Replaced;
  }
  return throughNamed(path, contents, mode, colonFreePrefix) == Outcome::Replaced;
}

// The name must be exactly 23 characters, 17 of prefix and 6 of suffix.
bool isTemporary(std::string_view name) {
  if (name.size() != prefix.size() + suffixLength || name.substr(0, prefix.size()) != prefix) return false;
  return name.substr(prefix.size()).find_first_not_of(letters) == std::string_view::npos;
}

void removeStale(const std::string& folder) {
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  if (!dir) return;
  while (const char* name = g_dir_read_name(dir)) {
    if (!isTemporary(name)) continue;
    const std::string path = folder + "/" + name;
    GStatBuf st;
    // lstat does not follow links, so a symbolic link or folder with such a name is left in place.
    if (g_lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) g_unlink(path.c_str());
  }
  g_dir_close(dir);
}

}  // namespace velmora::ReplaceFile
