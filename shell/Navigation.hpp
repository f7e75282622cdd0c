#pragma once
// Where navigations may go: the notes application stays inside its origin in
// the one window; everything else goes to the desktop's default handlers.
#include <optional>
#include <string>
#include <string_view>

namespace velmora::Navigation {

enum class Frame {
  Main,
  Sub,
  None,     // a request for a new window
  Unknown,  // not told at this stage (the Linux engine decides the frame at the response)
};

enum class Decision { Cancel = 0, Allow = 1, Download = 2 };

struct Verdict {
  Decision decision;
  std::optional<std::string> openExternally;  // handed to the desktop before the decision
  bool operator==(const Verdict&) const = default;
};

struct Action {
  bool shouldDownload = false;
  std::optional<std::string> url;
  Frame frame = Frame::Unknown;
  // A click or key press of the user's started it. With the frame unknown, a
  // non-web URL is handed to the desktop only then: a frame cannot launch
  // another application by itself.
  bool userGesture = false;
};

Verdict decideAction(const Action& action);

// The response of a main-frame document or of a subframe's.
struct Response {
  std::string url;
  bool mainFrame;
  bool canShowMimeType;
};

// Allow, Download, or (main frame only) Cancel with the URL opened
// externally: the main-frame rules that the action could not apply.
Verdict decideResponse(const Response& response);

// window.open() or a link with a target: no window is ever made; web
// addresses go to the default browser.
std::optional<std::string> newWindow(std::optional<std::string_view> url);

}  // namespace velmora::Navigation
