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
#include "shell/LocalCopies.hpp"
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
  // What the shell tells the desktop adapter, which implements it once.
  class Listener {
   public:
    virtual ~Listener() = default;
    // The colour under the window buttons changed; nothing while no report
    // counts (the fallback page, which reports none).
    virtual void bandColourChanged(const std::optional<ButtonColours::Colour>& colour) = 0;
    // A start page load succeeded at a new address, to be kept beyond the run.
    virtual void startUrlLoaded(const std::string& url) = 0;
  };

  // Reads the setting in force ("inspectable"); the bridge script carries
  // `biometry`, the vault's kind at launch.
  static WebConfiguration configuration(const platform::Values& values, const platform::Defaults& settings,
                                        const std::optional<std::string>& biometry);

  WebShell(platform::WebView& view, const platform::Services& services,
           const platform::Values& values = platform::macValues)
      : view_(view), services_(services), values_(values), localCopies_(services_.workspace) {}

  // Told of every change from now on; none before it is set. The listener
  // outlives the shell or is unset first.
  void setListener(Listener* listener) { listener_ = listener; }

  platform::WebView& webView() const { return view_; }
  const platform::Services& services() const { return services_; }

  // The last start page load was the cache-only retry.
  bool triedCache() const { return triedCache_; }
  // The page last said the pointer is over the empty title bar band.
  bool overEmptyTitlebar() const { return overEmptyTitlebar_; }
  // The colour under the window buttons as the page last reported it;
  // nothing while no report counts.
  const std::optional<ButtonColours::Colour>& bandColour() const { return bandColour_; }

  // Where the start page ended up in an earlier run, so that the cache-only
  // retry asks for it (the cache knows it by that address). Not told to the
  // listener: it is what was kept.
  void restoreStartUrl(const std::string& url) { lastStartUrl_ = url; }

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

  // A "reveal" message of the bridge: see LocalCopies.
  bool reveal(const nlohmann::json& message) { return localCopies_.reveal(message); }
  void reveal(const nlohmann::json& message, const platform::Offload& offload,
              std::function<void(bool)> done) {
    localCopies_.reveal(message, offload, std::move(done));
  }

 private:
  void startLoad(CachePolicy policy);
  // The fallback page's try: the start page from the network, as loadStart()
  // would, but its failure shows the fallback page again at once.
  void retryStart();

  void setBandColour(const std::optional<ButtonColours::Colour>& colour);

  platform::WebView& view_;
  const platform::Services services_;
  const platform::Values& values_;
  LocalCopies localCopies_;
  Listener* listener_ = nullptr;
  bool triedCache_ = false;
  bool overEmptyTitlebar_ = false;
  std::optional<ButtonColours::Colour> bandColour_;
  // Where the last start page load that succeeded ended up.
  std::optional<std::string> lastStartUrl_;
  bool startPending = false;     // a start page load from the network is under way
  bool showingFallback = false;  // from the fallback page's load to the next load of the start page
  Recovery recovery{services_.timers, [this] { retryStart(); }};
};

}  // namespace velmora
