#pragma once
// A start that finds Velmora already running hands its options to the running
// instance, which shows its window again and keeps its origin and settings.
#include <optional>
#include <string>

#include "platform/Defaults.hpp"

namespace velmora::SecondStart {

// The one line such a start prints on standard error: nothing when it asks
// for what the running window already has, else which of its options the
// running window does not take and how to start with them. `running` are the
// running instance's settings (its own overrides over the stored ones),
// `asked` the new start's options, `stored` the stored settings.
std::optional<std::string> message(const platform::Defaults& running, const platform::Overrides& asked,
                                   const platform::Defaults& stored);

}  // namespace velmora::SecondStart
