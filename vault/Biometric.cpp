#include "vault/Biometric.hpp"

#include "platform/Platform.hpp"

namespace velmora::Biometric {

std::optional<std::string> kind() {
  auto k = platform::biometry().kind();
  if (k && (*k == "Touch ID" || *k == "Face ID")) return k;
  return std::nullopt;
}

}  // namespace velmora::Biometric
