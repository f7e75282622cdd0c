#pragma once
// Where navigations may go: the notes application stays inside its origin in
// the one window; everything else goes to the desktop's default handlers.
#include <optional>
#include <string>
#include <string_view>

#include "platform/Defaults.hpp"

namespace velmora::Navigation {

enum class Decision { Cancel, Allow, Download };

struct Verdict {
  Decision decision;
  std::optional<std::string> openExternally;  // handed to the desktop before the decision
  bool operator==(const Verdict&) const = default;
};

// A navigation about to start. The engine does not say which frame it is
// for here; the web process extension says so of the main frame's own
// document's navigations (see MainFrameReports). Those leave the origin here,
// before anything is requested; every other web page is judged at its
// response, where the engine names the frame.
struct Action {
  bool shouldDownload = false;
  std::optional<std::string> url;
  // A click or key press of the user's started it. A mail, phone or text
  // address is handed to the desktop only then, and no other non-web URL
  // ever: a frame cannot launch another program by itself.
  bool userGesture = false;
  // The shell itself loads it (its fallback page). An empty document
  // (about:blank) is loaded only then: the engine does not say which frame
  // an action is for, nor asks about an empty document's response, and in
  // the main frame it would take the page away.
  bool shellLoad = false;
  // Known to be the main frame's: its document reported it just before.
  bool mainFrame = false;
};

Verdict decideAction(const Action& action, const platform::Defaults& settings);

// The response of a main-frame document or of a subframe's.
struct Response {
  std::string url;
  bool mainFrame;
  bool canShowMimeType;
  // Its Content-Disposition says it is a file to save (see isAttachment).
  bool attachment = false;
  // Where a main-frame navigation started, when redirects brought it to `url`.
  std::optional<std::string> redirectedFrom = std::nullopt;
};

// Allow, Download, or (main frame only) Cancel, with the URL opened
// externally unless it is a blob of another origin: the main-frame rules that
// the action could not apply. Whether the page leaves the origin is the
// response's address; whether it is the site's own "/" or "/privacy" is the
// address the navigation started with, which is what the user followed.
// A main-frame attachment is saved, whatever its type.
Verdict decideResponse(const Response& response, const platform::Defaults& settings);

// A page's own main-frame load of `url` failed before any response (refused,
// no route, no such host, TLS): when it was leaving the origin, the address
// that goes to the browser instead, and the page stays as it was. Nothing for
// the origin's own addresses, whose failures are the shell's failure rules.
std::optional<std::string> leavingFailed(std::string_view url, const platform::Defaults& settings);

// Whether a Content-Disposition header asks for the body to be saved: its
// type is "attachment", or one this version does not know (which is to be
// taken as one), in any letter case. "inline", no header and a header that
// begins with a parameter do not.
bool isAttachment(std::optional<std::string_view> contentDisposition);

// Whether a download's address is the origin's own: one of its pages, or a
// blob one of them made. Any other download needs a press of the user's: a
// frame of another site must not fill the Downloads folder by itself.
bool ownDownload(std::string_view url, const platform::Defaults& settings);

// window.open() or a link with a target: no window is ever made; web
// addresses go to the default browser, mail, phone and text addresses to
// their handlers when the user asked for them.
std::optional<std::string> newWindow(std::optional<std::string_view> url, bool userGesture = false);

}  // namespace velmora::Navigation
