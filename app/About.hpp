#pragma once
// What the about window says of the application, translated where it is shown.
#include <glib/gi18n.h>

#include <optional>
#include <string>

#include "platform/Defaults.hpp"

namespace velmora::About {

inline constexpr char name[] = "Velmora";
inline constexpr const char* title = N_("About Velmora");
inline constexpr const char* comments = N_("Your Velmora notes in their own window");
inline constexpr char copyright[] = "\u00a9 2026 The Velmora desktop developers";

// The page origin, when it is a web site one can visit: an http or https URL
// with a host.
std::optional<std::string> website(const platform::Defaults& settings);

}  // namespace velmora::About
