#pragma once
// The web shell: owns the one web view, builds its configuration and takes
// every decision about what it loads. The GTK adapter applies the answers.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/Identity.hpp"
#include "platform/Offload.hpp"
#include "platform/Platform.hpp"
#include "platform/WebView.hpp"
#include "shell/ButtonColours.hpp"
#include "shell/LoadTracker.hpp"
#include "shell/Recovery.hpp"
#include "shell/Titlebar.hpp"
#include "shell/TitlebarChannel.hpp"

namespace velmora {

struct Rgba {
  double red, green, blue, alpha;
  bool operator==(const Rgba&) const = default;
};

// The window's background and the web view's under-page colour.
inline constexpr Rgba backgroundColour{((Identity::background >> 16) & 0xFF) / 255.0,
                                       ((Identity::background >> 8) & 0xFF) / 255.0,
                                       (Identity::background & 0xFF) / 255.0, 1.0};

struct UserScript {
  enum class Time { DocumentStart, DocumentEnd };
  std::string source;
  Time time;
  bool mainFrameOnly;
};

// How the web view is to be built.
struct WebConfiguration {
  std::string userAgentName;
  std::string userAgentVersion;
  std::vector<UserScript> scripts;  // in injection order
  std::string titlebarChannel;      // the extension's user message, no reply
  Rgba underPageColour;
  bool inspectable;
};

class WebShell {
 public:
  // Reads the setting in force ("inspectable"); the bridge script carries
  // `biometry`, the vault's kind at launch.
  static WebConfiguration configuration(const platform::Values& values, const platform::Defaults& settings,
                                        const std::optional<std::string>& biometry);

  WebShell(platform::WebView& view, const platform::Services& services,
           const platform::Values& values = platform::macValues)
      : webView(view), services(services), values(values) {}

  platform::WebView& webView;
  const platform::Services services;
  const platform::Values& values;
  bool triedCache = false;
  bool overEmptyTitlebar = false;
  // The colour under the window buttons as the page last reported it;
  // nothing while no report counts (the fallback page, which reports none).
  // Each change is told to onBandColour.
  std::optional<ButtonColours::Colour> bandColour;
  std::function<void(const std::optional<ButtonColours::Colour>&)> onBandColour;
  // The window's press handler, once installed (it is never removed).
  std::optional<int> monitor;
  // Where the last start page load that succeeded ended up; the cache-only
  // retry asks for it, as the cache knows it by that address.
  std::optional<std::string> lastStartUrl;
  // Told whenever lastStartUrl changes, so it outlives the run.
  std::function<void(const std::string&)> onStartUrlLoaded;

  // Loads the start URL with the given cache policy; only a cache-only load
  // leaves triedCache set. Ends the fallback page's own tries.
  void loadStart(CachePolicy policy);

  // Reloads a page of the origin in place; anything else (no page, the
  // fallback page, another host or port) brings the start URL back.
  void reload();

  // A navigation failed: the first real failure retries the start page from
  // the web cache only, the next one shows the fallback page, which then
  // tries the start page again by itself (see Recovery).
  void failed(LoadError error);
  // The desktop's network came or went.
  void networkChanged(bool available);
  // A navigation finished at `url`. Pages loaded in full screen are told so
  // too; where a start page load ended up (after redirects) is remembered.
  void didFinishNavigation(bool fullScreen, const std::optional<std::string>& url = std::nullopt);
  // The web content process ended: back to the start page, from the network.
  void webContentProcessDidTerminate();

  // The page shown when neither the network nor the cache can serve.
  static std::string fallbackPage(const platform::Values& values);
  // The engine's error domain and code, as the failure rules see them.
  static LoadError classify(std::string_view domain, int code) { return classifyLoadError(domain, code); }

  // A message on the title bar channel: only a Boolean counts, anything else
  // clears the flag.
  void titlebarMessage(const nlohmann::json& body);
  // A message as the web process extension carries it: only the origin's
  // main-frame document moves the flag or tells the band's colour (see
  // TitlebarChannel).
  void titlebarMessage(const TitlebarChannel::Message& message);

  // A left press on the window's content: left to the page, or a move of the
  // window (one press) or its double-press action. `buttons` are the window
  // buttons' frames.
  Titlebar::Outcome titlebarMouseDown(const Titlebar::Press& press, const std::array<Rect, 3>& buttons) const;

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
  struct RevealPlan {
    const nlohmann::json* files;
    std::string userFolder;
    std::string root;
    std::string target;
  };
  // Read on the main loop (the workspace is asked), written on any thread.
  std::optional<RevealPlan> planReveal(const nlohmann::json& message);
  static void writeReveal(const RevealPlan& plan);
  void showReveal(const RevealPlan& plan);

  void startLoad(CachePolicy policy);
  // The fallback page's try: the start page from the network, as loadStart()
  // would, but its failure shows the fallback page again at once.
  void retryStart();

  void setBandColour(const std::optional<ButtonColours::Colour>& colour);

  bool startPending = false;     // a start page load from the network is under way
  bool showingFallback = false;  // from the fallback page's load to the next load of the start page
  Recovery recovery{services.timers, [this] { retryStart(); }};
};

}  // namespace velmora
