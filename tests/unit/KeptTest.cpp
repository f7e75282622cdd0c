#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/Kept.hpp"

using velmora::gtk::Kept;

namespace {

std::vector<std::string> names(const std::vector<std::shared_ptr<std::string>>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(*i);
  return out;
}

}  // namespace

// A deferred call names its view by serial: it finds that view once, never
// another one, however late it comes.
TEST(Kept, ASerialFindsItsOwnItemOnceAndIsNeverGivenAgain) {
  Kept<std::string> kept;
  const unsigned a = kept.keep(std::make_shared<std::string>("a"));
  const unsigned b = kept.keep(std::make_shared<std::string>("b"));
  const unsigned c = kept.keep(std::make_shared<std::string>("c"));
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);

  ASSERT_NE(kept.take(b), nullptr);
  EXPECT_EQ(kept.take(b), nullptr);  // gone already
  EXPECT_EQ(kept.take(c + 100), nullptr);

  // Everything let go, then new items: a call deferred for an old one finds none of them.
  EXPECT_EQ(names(kept.takeAll()), (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(kept.takeAll().empty());
  const unsigned d = kept.keep(std::make_shared<std::string>("d"));
  for (unsigned old : {a, b, c}) {
    EXPECT_NE(d, old);
    EXPECT_EQ(kept.take(old), nullptr) << old;
  }
  const auto found = kept.take(d);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(*found, "d");
}
