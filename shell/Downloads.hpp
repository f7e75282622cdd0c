#pragma once
// Where a download goes: the Downloads folder, under a name no file there has.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velmora::Downloads {

// The name the page suggested, without any folders; "download" when there is
// nothing usable ("", ".", "..", only slashes).
std::string chosenName(std::string_view suggested);

// "archive.tar.gz" is ("archive.tar", "gz"), "notes" is ("notes", ""); a
// leading dot starts no extension.
std::pair<std::string, std::string> splitName(const std::string& name);

// The first free path: the chosen name, then "base 2.ext", "base 3.ext", ...
// `taken` says whether anything (file, folder, link) stands at a path.
std::string destination(const std::string& folder, std::string_view suggested,
                        const std::function<bool(const std::string&)>& taken);

// The n-th name for `base` and `extension` (n = 1 is the plain name, then
// "base n.ext") in at most `nameMax` bytes. The base is cut at a UTF-8
// character boundary; an extension that would leave the base less than half
// the room is not kept apart, and the whole name is cut instead.
std::string numberedName(const std::string& base, const std::string& extension, unsigned long long n,
                         size_t nameMax);

// What creating a file exclusively (O_CREAT | O_EXCL) did.
enum class Created {
  Created,      // the file is new and ours
  Exists,       // something (file, folder, link) already has the name
  NameTooLong,  // the file system takes shorter names than it said
  Failed,       // any other refusal: the folder is not writable, the disk is full...
};

// The engine writes a download beside its destination, under the
// destination's name and this suffix, and renames it over the destination at
// the end; a file already there under that name it first moves aside to the
// name and "~".
constexpr std::string_view partialSuffix = ".wkdownload";

// The limit when the file system tells none.
constexpr size_t defaultNameMax = 255;

// The longest destination name for a folder whose file system takes names of
// `reported` bytes (pathconf; 0 or less when unknown): room is left for the
// engine's partial file and what it moves aside.
size_t usableNameMax(long reported);

// Chooses the download's name and takes it at once: the chosen name, then
// "base 2.ext", ... each within `nameMax` bytes, created with `createExclusive`
// until one is new. Downloads started together thus never share a file. A
// name whose partial file `exists` (left by an interrupted download) is
// passed over too, so that nothing of it is touched. The path of the created
// file, or nothing when the folder takes no new file.
std::optional<std::string> reserve(const std::string& folder, std::string_view suggested, size_t nameMax,
                                   const std::function<Created(const std::string&)>& createExclusive,
                                   const std::function<bool(const std::string&)>& exists);

// A file as lstat(2) sees it.
struct FileState {
  unsigned long long device = 0, inode = 0, size = 0;
  bool regular = false;
};

// Whether what stands at a failed download's destination (`now`, nothing when
// the name is free) is still the empty file reserve() made (`made`), which
// may then go. Anything else there is someone's file.
bool stillReserved(const FileState& made, const std::optional<FileState>& now);

// What a download leaves to do when it has ended. A file is shown (recently
// used, the file manager) only when the download did not fail and the file
// exists; after a failure or a cancellation only the download's own empty
// reservation is removed.
struct Ending {
  bool show = false;
  bool removeReservation = false;
  bool operator==(const Ending&) const = default;
};
Ending ended(bool failed, const std::optional<FileState>& reserved, const std::optional<FileState>& now);

}  // namespace velmora::Downloads
