#pragma once
// Where a download goes: the Downloads folder, under a name no file there has.
#include <functional>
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

}  // namespace velmora::Downloads
