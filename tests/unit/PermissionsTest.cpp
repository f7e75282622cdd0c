/*
 * Pins what is decided for a permission request, given its kind and its sender: pointer lock for
 * the origin's own document is the single grant, and the rest is denied. The first test spells the
 * table out; the second walks the enum by number, so a kind nobody listed above still has to be
 * denied to other and unknown senders.
 */
#include <gtest/gtest.h>

#include "shell/Permissions.hpp"

using namespace velmora;
using Permissions::Decision;
using Permissions::Kind;
using Permissions::Sender;

TEST(Permissions, EveryKindHasADecisionForEachSender) {
  struct Case {
    Kind kind;
    Decision origin, other, unknown;
  };
  constexpr auto Allow = Decision::Allow, Deny = Decision::Deny;
  const Case cases[] = {
      {Kind::Geolocation, Deny, Deny, Deny},
      {Kind::Notification, Deny, Deny, Deny},  // without shell/Notifications, which names the document
      {Kind::UserMedia, Deny, Deny, Deny},
      {Kind::PointerLock, Allow, Deny, Deny},  // the engine alone grants it to anyone
      {Kind::DeviceInfo, Deny, Deny, Deny},
      {Kind::MediaKeySystem, Deny, Deny, Deny},
      {Kind::WebsiteDataAccess, Deny, Deny, Deny},
      {Kind::Clipboard, Deny, Deny, Deny},
      {Kind::Other, Deny, Deny, Deny},  // a kind of a later engine
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Permissions::nameOf(c.kind)));
    EXPECT_EQ(Permissions::decide(c.kind, Sender::Origin), c.origin);
    EXPECT_EQ(Permissions::decide(c.kind, Sender::Other), c.other);
    EXPECT_EQ(Permissions::decide(c.kind, Sender::Unknown), c.unknown);
  }
}

TEST(Permissions, NoDocumentButTheOriginsIsGrantedAnything) {
  // Kind::Other has to stay the last enumerator: the loop ends there, and a kind placed after it
  // would go unchecked.
  for (int k = 0; k <= int(Kind::Other); ++k) {
    const auto kind = Kind(k);
    SCOPED_TRACE(std::string(Permissions::nameOf(kind)));
    if (kind != Kind::Other) {
      EXPECT_NE(Permissions::nameOf(kind), "other") << "missing from the table";
    }
    for (Sender s : {Sender::Other, Sender::Unknown})
      EXPECT_NE(Permissions::decide(kind, s), Decision::Allow);
  }
}
