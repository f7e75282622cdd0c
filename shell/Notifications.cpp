/*
 * Keeps one yes or no per origin and decides the page's permission requests from it. originKey()
 * ties the lookups and changes to the same map entry; answered() and forgotten() work on a copy,
 * so the caller must store what they return. Requests combines presses with entered() and left(),
 * and after an Ask it denies further questions until questionDone() is called.
 */
#include "shell/Notifications.hpp"

#include <glib.h>

#include <algorithm>

#include "bridge/Url.hpp"

namespace velmora::Notifications {
namespace {

// A host with a colon is an IPv6 address, bracketed to keep its colons apart from the port's:
// "::1" with port 8080 gives "[::1]:8080".
std::string hostPart(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// Url::normalised drops a scheme's default port, so a port left is shown.
std::string hostAndPort(const Url& origin) {
  std::string host = hostPart(origin.host().value_or(""));
  if (origin.port()) host += ":" + std::to_string(*origin.port());
  return host;
}

}  // namespace

std::string originKey(const platform::Defaults& settings) {
  const Url origin = Server::origin(settings);
  return origin.scheme() + "://" + hostAndPort(origin);
}

std::string hostShown(const platform::Defaults& settings) { return hostAndPort(Server::origin(settings)); }

Permission permissionOf(const Kept& kept, const platform::Defaults& settings) {
  const auto found = kept.find(originKey(settings));
  if (found == kept.end()) return Permission::NotAsked;
  return found->second ? Permission::Granted : Permission::Denied;
}

Initial initial(const Kept& kept, const platform::Defaults& settings) {
  Initial i;
  switch (permissionOf(kept, settings)) {
    case Permission::Granted:
      i.allowed.push_back(originKey(settings));
      break;
    case Permission::Denied:
      i.denied.push_back(originKey(settings));
      break;
    case Permission::NotAsked:
      break;
  }
  return i;
}

Kept answered(Kept kept, const platform::Defaults& settings, bool allowed) {
  kept[originKey(settings)] = allowed;
  return kept;
}

Kept forgotten(Kept kept, const platform::Defaults& settings) {
  kept.erase(originKey(settings));
  return kept;
}

void Requests::pressed(int64_t now) {
  ++presses_;
  lastPress_ = now;
}

void Requests::entered(const Server::Sender& sender, const platform::Defaults& settings) {
  // An untrusted document is pushed too, as false, so that each left() removes its own entry and
  // the last one stays the innermost call.
  inside_.push_back(Server::trusts(sender, settings));
}

void Requests::left() {
  if (!inside_.empty()) inside_.pop_back();
}

Answer Requests::request(Permission kept, int64_t now) {
  // A request no document of the origin is known to be making is another's.
  if (inside_.empty() || !inside_.back()) return Answer::Deny;
  if (kept == Permission::Granted) return Answer::Allow;
  if (kept == Permission::Denied) return Answer::Deny;
  // A press at 5,000,000 allows a question up to and including 6,000,000. askedFor_ holds the
  // press count, so a second question waits for pressed() to raise it; presses_ > 0 keeps the
  // initial lastPress_ of 0 from passing as a press.
  const bool fresh = presses_ > 0 && now - lastPress_ <= pressWithinMicroseconds && askedFor_ != presses_;
  if (!fresh || asking_) return Answer::Deny;  // not kept: nothing to remember either
  askedFor_ = presses_;
  asking_ = true;
  return Answer::Ask;
}

Backend backendOf(bool portalWanted, bool gtkNotificationsOwned) {
  if (portalWanted) return Backend::Portal;
  return gtkNotificationsOwned ? Backend::Gtk : Backend::Freedesktop;
}

Shown shown(std::string_view title, std::string_view body, Backend backend) {
  Shown s{std::string(title), std::string(body)};
  if (backend == Backend::Freedesktop) {
    // The length is passed because a string_view need not end in a null byte.
    g_autofree char* escaped = g_markup_escape_text(s.body.data(), static_cast<gssize>(s.body.size()));
    s.body = escaped;
  }
  return s;
}

std::string desktopId(uint64_t engineId) { return "page-" + std::to_string(engineId); }

}  // namespace velmora::Notifications
