#pragma once
#include <functional>
#include <optional>
#include <string>

namespace velmora::platform {

// The biometric sensor: which kind can unlock ("Touch ID", "Face ID" or
// none), and one check of the user's finger, answered once on the main
// context.
class Biometry {
 public:
  virtual ~Biometry() = default;
  virtual std::optional<std::string> kind() const = 0;
  // The same reading without waiting: `done` gets it, now or later, on the main loop.
  virtual void askKind(std::function<void(std::optional<std::string>)> done) const { done(kind()); }
  virtual void evaluate(const std::string& reason, const std::string& cancelTitle,
                        std::function<void(bool success)> reply) = 0;
  // Ends every check under way as the user's cancel would: its dialog
  // closes, the sensor is let go, and each answers false.
  virtual void cancelAll() = 0;
};

}  // namespace velmora::platform
