#pragma once
#include <optional>
#include <string>

namespace velmora::Biometric {

// The usable biometry, "Touch ID" or "Face ID", or none; asked afresh at
// every read.
std::optional<std::string> kind();

}  // namespace velmora::Biometric
