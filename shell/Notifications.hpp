#pragma once
// Whether the page may show desktop notifications: asked once per origin,
// after a press on the page, and kept; every other document is refused
// without a question. The engine's request names no document, so the web
// process extension tells which document is inside Notification.requestPermission
// when the engine asks.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bridge/Server.hpp"
#include "platform/Defaults.hpp"

namespace velmora::Notifications {

// What is kept for an origin ("notification-permissions": origin -> allowed).
using Kept = std::map<std::string, bool>;

enum class Permission { NotAsked, Granted, Denied };

enum class Answer {
  Allow,
  Deny,
  Ask,  // the user is asked; the answer is kept
};

// The page origin as the engine names security origins, the key of what is
// kept for it: "scheme://host[:port]", the scheme's default port left out.
std::string originKey(const platform::Defaults& settings);

// The host the question names, with its port when not the scheme's own.
std::string hostShown(const platform::Defaults& settings);

// What is kept for the page origin.
Permission permissionOf(const Kept& kept, const platform::Defaults& settings);

// What the engine is told at a web process's start: only the page origin's
// own entry (an entry of an earlier origin setting grants nothing).
struct Initial {
  std::vector<std::string> allowed, denied;
};
Initial initial(const Kept& kept, const platform::Defaults& settings);

// The user's answer kept, or the origin's entry taken back.
Kept answered(Kept kept, const platform::Defaults& settings, bool allowed);
Kept forgotten(Kept kept, const platform::Defaults& settings);

// One window's requests. Times are monotonic microseconds.
class Requests {
 public:
  // A question needs a key or button press on the page this recently, one
  // question a press.
  static constexpr int64_t pressWithinMicroseconds = 1'000'000;

  // A key or button press reached the page.
  void pressed(int64_t now);
  // The web process: a document entered Notification.requestPermission, and
  // left it. Nested calls are told in order.
  void entered(const Server::Sender& sender, const platform::Defaults& settings);
  void left();
  // The engine asks for the document inside requestPermission now, if any.
  Answer request(Permission kept, int64_t now);
  // The question asked by request() is answered (or gone).
  void questionDone() { asking_ = false; }

 private:
  std::vector<bool> inside_;  // whether each document inside is the origin's
  uint64_t presses_ = 0;
  int64_t lastPress_ = 0;
  std::optional<uint64_t> askedFor_;  // the press the last question used
  bool asking_ = false;
};

// How GApplication reaches the desktop, chosen as GLib 2.74 chooses: the
// portal inside a sandbox (or when asked for), org.gtk.Notifications when the
// desktop has it, the freedesktop notification service otherwise.
enum class Backend { Portal, Gtk, Freedesktop };
Backend backendOf(bool portalWanted, bool gtkNotificationsOwned);

// What a notification of the page shows: its title and body, as text. The
// freedesktop service reads the body as markup, so there it is escaped.
// Nothing else of the page's (icon, image, actions, data) goes along.
struct Shown {
  std::string title, body;
};
Shown shown(std::string_view title, std::string_view body, Backend backend);

// The desktop's id of the engine's notification.
std::string desktopId(uint64_t engineId);

}  // namespace velmora::Notifications
