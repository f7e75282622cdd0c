#pragma once
// What the about window says of the application.
#include <optional>
#include <string>

#include "platform/Defaults.hpp"

namespace velmora::About {

inline constexpr char name[] = "Velmora";
inline constexpr char title[] = "About Velmora";
inline constexpr char comments[] = "Your Velmora notes in their own window";
inline constexpr char copyright[] = "\u00a9 2026 The Velmora desktop developers";

// The page origin, when it is a web site one can visit: an http or https URL
// with a host.
std::optional<std::string> website(const platform::Defaults& settings);

}  // namespace velmora::About
