#pragma once
// The web shell: owns the one web view, builds its configuration and takes
// every decision about what it loads. The GTK adapter applies the answers.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Platform.hpp"
#include "platform/WebView.hpp"
#include "shell/Titlebar.hpp"

namespace velmora {

struct Rgba {
  double red, green, blue, alpha;
  bool operator==(const Rgba&) const = default;
};

// The window's background and the web view's under-page colour.
inline constexpr Rgba backgroundColour{0.933, 0.941, 0.953, 1.0};

struct UserScript {
  enum class Time { DocumentStart = 0, DocumentEnd = 1 };
  std::string source;
  Time time;
  bool mainFrameOnly;
};

// How the web view is to be built.
struct WebConfiguration {
  std::string userAgentName;
  std::string userAgentVersion;
  std::vector<UserScript> scripts;      // in injection order
  std::string replyChannel;             // answered by the dispatcher, carried by the web process
  std::string titlebarChannel;          // plain messages, no reply
  Rgba underPageColour;
  bool allowsMagnification;
  bool inspectable;
};

class WebShell {
 public:
  // Reads the settings in force ("inspectable") and the biometry once.
  static WebConfiguration configuration(const platform::Values& values);

  explicit WebShell(platform::WebView& view) : webView(view) {}

  platform::WebView& webView;
  bool triedCache = false;
  bool overEmptyTitlebar = false;
  // Set once the window's press monitor has been installed.
  std::optional<int> monitor;

  // Loads the start URL with the given cache policy; only a cache-only load
  // leaves triedCache set.
  void loadStart(CachePolicy policy);

  // Reloads a page of the origin in place; anything else (no page, the
  // fallback page, another host or port) brings the start URL back.
  void reload();

  // A message on the title bar channel: only a Boolean counts, anything else
  // clears the flag.
  void titlebarMessage(const nlohmann::json& body);

  // A left press on the window's content: left to the page, or a move of the
  // window (one press) or its double-press action. `buttons` are the window
  // buttons' frames.
  Titlebar::Outcome titlebarMouseDown(const Titlebar::Press& press, const std::array<Rect, 3>& buttons) const;

  // Writes the files of a "reveal" message under Documents/Velmora/<user>/
  // and shows the selection in the file manager. False when the message is
  // malformed; single files that cannot be written are skipped.
  bool reveal(const nlohmann::json& message);

  // A relative path from the page made safe: no empty, "." or ".."
  // component, no ":", no leading or trailing "/".
  static std::string cleanPath(std::string_view path);
};

}  // namespace velmora
