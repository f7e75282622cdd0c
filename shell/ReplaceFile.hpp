#pragma once
// Replacing a file whole: whoever reads it, and whatever a crash interrupts,
// finds the old contents or the new ones, and no half-written temporary.
#include <functional>
#include <string>
#include <string_view>

namespace velmora::ReplaceFile {

// How the new contents are held until they take the file's name.
enum class Temporary {
  Unnamed,  // O_TMPFILE: nameless until the instant before the rename, so a crash leaves nothing
  Named,    // a hidden file named as isTemporary() tells, for filesystems without unnamed files
  // A hidden file without ":" in its name, for filesystems that refuse one
  // (vfat, exfat). No page file can be told from it, so what a crash leaves
  // of it stays.
  NamedWithoutColon,
};

// Writes `bytes` to a temporary beside `path`, flushes it to disk and renames
// it over `path`. Tries `first`, then the named kinds in turn. `mode` is
// narrowed by the umask. False when nothing was replaced; no temporary is
// left behind then either.
bool replace(const std::string& path, std::string_view bytes, Temporary first = Temporary::Unnamed,
             int mode = 0666);

// The new contents made piece by piece: handed to `put` in order, true when
// all were made. Called again from the start if one kind of temporary fails.
using Contents = std::function<bool(const std::function<bool(std::string_view piece)>& put)>;
// The same with contents that need not be held whole; a false from them
// replaces nothing.
bool replace(const std::string& path, const Contents& contents, Temporary first = Temporary::Unnamed,
             int mode = 0666);

// Whether a file name is one of our temporaries: ".velmora-partial:" and six
// letters or digits. The page's paths never hold a ":", so none of its files
// has such a name.
bool isTemporary(std::string_view name);

// Deletes the temporaries (regular files only) that a killed writer left in
// `folder`. Only for folders no write of ours is under way in.
void removeStale(const std::string& folder);

}  // namespace velmora::ReplaceFile
