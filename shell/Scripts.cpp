/*
 * Gives the shell the title bar script's text under one name.
 */
#include "shell/Scripts.hpp"

#include "scripts/titlebar.hpp"

namespace velmora::Scripts {

const std::string_view titlebar = scripts::titlebar;

}  // namespace velmora::Scripts
