#pragma once
// What the shell tells the desktop: the window buttons' band colour, and where
// the start page ended up, kept in the state folder for the next run.
#include <optional>
#include <string>

#include "platform/gtk/ButtonStyle.hpp"
#include "shell/WebShell.hpp"

namespace velmora::gtk {

class ShellReports final : public WebShell::Listener {
 public:
  explicit ShellReports(ButtonStyle& style) : style_(style) {}

  void bandColourChanged(const std::optional<ButtonColours::Colour>& colour) override;
  void startUrlLoaded(const std::string& url) override;

  // What startUrlLoaded() kept in an earlier run, if anything.
  static std::optional<std::string> savedStartUrl();

 private:
  ButtonStyle& style_;
};

}  // namespace velmora::gtk
