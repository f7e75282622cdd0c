#include "shell/Permissions.hpp"

namespace velmora::Permissions {
namespace {

struct Row {
  Kind kind;
  std::string_view name;
  Decision origin;  // a document of the page origin
  Decision other;   // any other document, or one the engine does not name
};

// The origin keeps what the engine gave it before the shell answered; nothing
// the notes application uses needs more. Notifications are asked and kept by
// shell/Notifications, which knows the document; this row is their answer
// without it.
constexpr Row table[] = {
    {Kind::Geolocation, "geolocation", Decision::Deny, Decision::Deny},
    {Kind::Notification, "notification", Decision::Deny, Decision::Deny},
    {Kind::UserMedia, "user media", Decision::Deny, Decision::Deny},
    {Kind::PointerLock, "pointer lock", Decision::Allow, Decision::Deny},
    {Kind::DeviceInfo, "device info", Decision::Deny, Decision::Deny},
    {Kind::MediaKeySystem, "media key system", Decision::Deny, Decision::Deny},
    {Kind::WebsiteDataAccess, "website data access", Decision::Deny, Decision::Deny},
    {Kind::Clipboard, "clipboard", Decision::Deny, Decision::Deny},
    {Kind::Other, "other", Decision::Deny, Decision::Deny},
};

const Row& rowOf(Kind kind) {
  for (const Row& r : table)
    if (r.kind == kind) return r;
  return table[std::size(table) - 1];
}

}  // namespace

Decision decide(Kind kind, Sender sender) {
  const Row& row = rowOf(kind);
  return sender == Sender::Origin ? row.origin : row.other;
}

std::string_view nameOf(Kind kind) { return rowOf(kind).name; }

}  // namespace velmora::Permissions
