#pragma once
// The questions a page asks through the engine (alert, confirm, prompt, and
// its "leave this page?" check) as the desktop puts them to the user, and
// what the file chooser of a file input offers.
#include <glib/gi18n.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Defaults.hpp"

namespace velmora::Panels {

enum class Kind { Alert, Confirm, Prompt, BeforeUnload };

struct Button {
  std::string response;  // the id the dialog reports when it is chosen
  std::string label;     // plain text, no mnemonic: it is also the button's accessible name
  bool confirms;         // what choosing it answers the page
  bool operator==(const Button&) const = default;
};

struct Dialog {
  std::string heading;  // empty: the message stands alone
  std::string body;
  std::vector<Button> buttons;  // in the order shown
  size_t defaultButton;         // Return
  size_t cancelButton;          // Escape, and closing the dialog
  bool operator==(const Dialog&) const = default;
};

// What a screen reader calls the dialog: its heading, else the message.
std::string spokenName(const Dialog& dialog);

// Narrower than this, a one-word message squeezes its buttons together.
inline constexpr int minimumWidth = 360;

// The title of the page's dialogs, translated where shown.
// Translators: the title of a page's alert or confirm window, the application's name
inline constexpr const char* dialogTitle = N_("Velmora");

// The dialog for a question of the page; none for a prompt, which is
// answered at once with no text. `site` (AskingSite::siteOf()) is named in its heading;
// with none the message stands alone.
std::optional<Dialog> dialogFor(Kind kind, std::string_view message, std::string_view site = {});

// Whom the window's page stands for: the origin's host (with its port when
// not the scheme's own) while the main frame shows one of the origin's pages,
// nothing for any other (the shell's own). A dialog names the site of the
// document that asks instead (shell/AskingSite).
std::string siteOf(std::optional<std::string_view> pageUrl, const platform::Defaults& settings);

// The same dialog with a first button that answers it as cancelled and
// stops the page's further dialogs until its next load.
Dialog offeringStop(Dialog dialog);
inline constexpr std::string_view stopResponse = "stop";

// What the page is answered when the dialog ends: a button's index, or
// none when it was closed or escaped.
bool confirmed(const Dialog& dialog, std::optional<size_t> button);

// The button a dialog's response id names; none for any other response
// (the dialog went away some other way).
std::optional<size_t> buttonFor(const Dialog& dialog, std::string_view response);

// ---- the file chooser ----

// Translated where it is shown.
// Translators: the file chooser's title, the application's name
inline constexpr const char* fileChooserTitle = N_("Velmora");

struct FileFilter {
  std::string name;
  std::vector<std::string> mimeTypes;  // "image/png", "image/*"
  std::vector<std::string> suffixes;   // "txt" for ".txt", matched without regard to case
  std::vector<std::string> patterns;   // shell globs
  bool operator==(const FileFilter&) const = default;
};

// The filters the chooser offers for a file input's accept types (MIME
// types, wildcards such as "image/*", extensions such as ".txt"), the first
// one chosen: every accepted type together, then each on its own when there
// are several, then every file. No usable type: no filters, every file shows.
std::vector<FileFilter> fileFilters(const std::vector<std::string>& accept);

}  // namespace velmora::Panels
