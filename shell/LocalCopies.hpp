#pragma once
// Local copies: the page's notes written as files under
// Documents/Velmora/<user name>/ and shown in the file manager.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/Offload.hpp"
#include "platform/Platform.hpp"

namespace velmora {

class LocalCopies {
 public:
  explicit LocalCopies(platform::Workspace& workspace) : workspace_(workspace) {}

  // Writes the files of a "reveal" message under Documents/Velmora/<user>/
  // and shows the selection in the file manager. False when the message is
  // malformed; single files that cannot be written are skipped.
  bool reveal(const nlohmann::json& message);
  // The same with the files written by `offload`, away from the main loop;
  // `done` is told on the main loop. The message stays valid until then.
  void reveal(const nlohmann::json& message, const platform::Offload& offload,
              std::function<void(bool)> done);

  // A relative path from the page made safe: no empty, "." or ".."
  // component, no ":", no leading or trailing "/".
  static std::string cleanPath(std::string_view path);

 private:
  // A well-formed reveal message: its files, the user's folder as named and
  // as it really is on disk, and what to show.
  struct Plan {
    const nlohmann::json* files;
    std::string userFolder;
    std::string root;
    std::string target;
  };
  // Read on the main loop (the workspace is asked), written on any thread.
  std::optional<Plan> plan(const nlohmann::json& message) const;
  static void write(const Plan& plan);
  void show(const Plan& plan) const;

  platform::Workspace& workspace_;
};

}  // namespace velmora
