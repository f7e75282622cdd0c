/*
 * Drives the web view through loads of the start page and the steps taken when they fail, and
 * keeps what the page reports about its title bar. A failed network load is tried again from the
 * cache, and a failure there puts up the fallback page, from which Recovery tries the network
 * again. The flags triedCache_, startPending and showingFallback tell these stages apart, so they
 * are set before the view is asked to load the start page. Title bar messages update a flag and a
 * colour, which the press decision and the listener then use.
 */
#include "shell/WebShell.hpp"

#include <glib.h>
#include <glib/gi18n.h>

#include "bridge/Server.hpp"
#include "shell/Scripts.hpp"

namespace velmora {

WebConfiguration WebShell::configuration(const platform::Values& values, const platform::Defaults& settings,
                                         const std::optional<std::string>& biometry) {
  WebConfiguration c;
  c.userAgentName = values.userAgentName;
  c.userAgentVersion = values.userAgentVersion;
  c.scripts.push_back({Server::shim(values.platform, biometry), UserScript::Time::DocumentStart, true});
  c.scripts.push_back({std::string(Scripts::titlebar), UserScript::Time::DocumentEnd, true});
  c.titlebarChannel = Identity::titlebarChannel;
  c.underPageColour = backgroundColour;
  c.inspectable = settings.boolean("inspectable");
  return c;
}

void WebShell::loadStart(CachePolicy policy) {
  recovery.stop();
  startLoad(policy);
}

void WebShell::startLoad(CachePolicy policy) {
  showingFallback = false;
  // Set on each load, so a later network load clears what a cache try left behind.
  triedCache_ = policy == CachePolicy::ReturnCacheDataDontLoad;
  std::string url = Server::startUrl(services_.settings).text();
  if (triedCache_ && lastStartUrl_ && Server::isOurs(*lastStartUrl_, services_.settings))
    url = *lastStartUrl_;
  // Stays false for a cache load: its finish then neither records an address nor tells the
  // listener.
  startPending = !triedCache_;
  view_.load({url, policy, LoadTracker::defaultTimeoutSeconds});
}

void WebShell::reload() {
  recovery.stop();  // the user's own try; if it fails, the rules begin again
  if (auto current = view_.url(); current && Server::isOurs(*current, services_.settings)) {
    view_.reload();
    return;
  }
  loadStart(CachePolicy::UseProtocol);
}

void WebShell::failed(LoadError error) {
  // The other kinds of error leave the load state as it was, so a pending start load stays
  // pending.
  if (error != LoadError::Other) return;
  startPending = false;
  // A try of the fallback page's own comes from the network only.
  if (triedCache_ || recovery.trying()) {
    // The view finishes this page like any other, but startPending is already false, so it is not
    // taken for a start page that loaded.
    view_.loadHtml(fallbackPage(values_));
    // The buttons stand on the shell's own page now, whatever the document it replaces still reports.
    showingFallback = true;
    setBandColour(std::nullopt);
    recovery.fallbackShown();
    return;
  }
  loadStart(CachePolicy::ReturnCacheDataDontLoad);
}

void WebShell::networkChanged(bool available) {
  if (available) recovery.networkAvailable();
}

// Goes round loadStart(), which would stop the recovery. With recovery still trying, failed()
// shows the fallback page at once and skips the cache.
void WebShell::retryStart() { startLoad(CachePolicy::UseProtocol); }

void WebShell::didFinishNavigation(bool fullScreen, const std::optional<std::string>& url) {
  // A start page load that did not fail first (the fallback page is no start page load).
  if (startPending) recovery.stop();
  // An address equal to the stored one, a restored one included, is not reported again.
  if (startPending && url && Server::isOurs(*url, services_.settings) && url != lastStartUrl_) {
    lastStartUrl_ = url;
    if (listener_) listener_->startUrlLoaded(*url);
  }
  startPending = false;
  if (fullScreen) view_.evaluate(Scripts::enterFullScreen);
}

void WebShell::webContentProcessDidTerminate() { loadStart(CachePolicy::UseProtocol); }

std::string WebShell::fallbackPage(const platform::Values& values) {
  // In the user's language, as the shell's own texts; a translation is text, never markup.
  auto text = [](const char* s) {
    g_autofree char* escaped = g_markup_escape_text(s, -1);
    return std::string(escaped);
  };
  // The key's name is put in before the whole sentence is escaped, so a key written with < or & is
  // shown as text.
  g_autofree char* retry = g_strdup_printf(_("Check your connection and press %s to try again."),
                                           std::string(values.reloadKey).c_str());
  return "<!doctype html><meta charset=\"utf-8\"><style>\n"
         "html,body{height:100%;margin:0;background:" +
         std::string(Identity::backgroundCss) +
         ";color:#52525b;font:15px/1.5 -apple-system,sans-serif;"
         "display:flex;align-items:center;justify-content:center;text-align:center}\n"
         "b{display:block;font-size:22px;color:#18181b;margin-bottom:6px}"
         // The same page in the desktop's dark scheme, which the engine follows live.
         "@media(prefers-color-scheme:dark){html,body{background:" +
         ButtonColours::hex(ButtonColours::background(ButtonColours::Scheme::Dark)) +
         ";color:#a1a1aa}b{color:#f4f4f5}}</style>\n"
         "<div><b>" +
         text(_("Velmora can\u2019t connect")) + "</b>" +
         text(_("Open it once with a connection; after that it also starts offline.")) + "<br>" +
         text(retry) + "</div>";
}

void WebShell::titlebarMessage(const nlohmann::json& body) {
  overEmptyTitlebar_ = body.is_boolean() && body.get<bool>();
}

// The two readers divide the bodies by length: "null" has 4 characters, so accept() takes it and
// clears the flag, while a colour such as "#ffffffff" has 9, is refused there and reaches band().
void WebShell::titlebarMessage(const TitlebarChannel::Message& message) {
  if (auto flag = TitlebarChannel::accept(message, services_.settings))
    overEmptyTitlebar_ = *flag;
  else if (auto band = TitlebarChannel::band(message, services_.settings); band && !showingFallback)
    setBandColour(*band);
}

Titlebar::Outcome WebShell::titlebarMouseDown(const Titlebar::Press& press,
                                              const std::array<Rect, 3>& buttons) const {
  using Titlebar::Outcome;
  if (!overEmptyTitlebar_) return Outcome::PassOn;
  if (!press.sameWindow) return Outcome::PassOn;
  // The band is in CSS pixels and the press is not: at zoom 1.5 the limit is 46 * 1.5 = 69.
  if (press.y > Titlebar::bandHeight * view_.zoom()) return Outcome::PassOn;
  for (const Rect& b : buttons)
    if (b.contains(press.x, press.y)) return Outcome::PassOn;
  return press.clickCount < 2 ? Outcome::Drag : Outcome::DoubleAction;
}

void WebShell::setBandColour(const std::optional<ButtonColours::Colour>& colour) {
  // Repeated reports of one colour end here, so the listener hears of changes only.
  if (colour == bandColour_) return;
  bandColour_ = colour;
  if (listener_) listener_->bandColourChanged(bandColour_);
}

}  // namespace velmora
