#pragma once
// Where the application's files are: its own tree, and its XDG folders.
#include <string>

namespace velmora::gtk {

std::string executableDir();
// A path of the installed tree, relative to the prefix the binary runs from.
std::string installedPath(const char* relative);
// $XDG_DATA_HOME/velmora, $XDG_CACHE_HOME/velmora, $XDG_STATE_HOME/velmora.
std::string dataDir();
std::string cacheDir();
std::string stateDir();

}  // namespace velmora::gtk
