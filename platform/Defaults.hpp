#pragma once
// The application's settings, and the values given for one run on top of them.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velmora::platform {

// The application's settings ("origin", "inspectable"), read at every use.
class Defaults {
 public:
  virtual ~Defaults() = default;
  virtual std::optional<std::string> string(std::string_view key) const = 0;
  virtual bool boolean(std::string_view key) const = 0;
};

// Values given for one run (the command line) win over the stored settings.
struct Overrides {
  std::optional<std::string> origin;
  bool inspectable = false;
};

class OverriddenDefaults final : public Defaults {
 public:
  OverriddenDefaults(Overrides overrides, const Defaults& stored)
      : overrides_(std::move(overrides)), stored_(stored) {}
  std::optional<std::string> string(std::string_view key) const override;
  bool boolean(std::string_view key) const override;

 private:
  Overrides overrides_;
  const Defaults& stored_;
};

}  // namespace velmora::platform
