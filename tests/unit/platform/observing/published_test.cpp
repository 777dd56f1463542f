/*
 * Pins down when subscribers hear of a published value. A subscriber to the value is called once
 * on subscribing, then on each assignment with the new value as argument while the stored one is
 * still the old. The owner's observers are also called before the value is stored, and a
 * subscription lasts only as long as its handle.
 */
#include "platform/observing/Published.h"

#include <gtest/gtest.h>

#include <QString>
#include <vector>

namespace {

TEST(PublishedTest, SubscriberSeesOldValueDuringChangeAndNewValueAsArgument) {
  platform::ChangeAnnouncer owner;
  platform::Published<QString> name(owner, QStringLiteral("old"));
  std::vector<std::pair<QString, QString>> seen;  // (argument, stored value at that time)
  int announcements = 0;
  std::vector<QString> storedWhenAnnounced;
  auto observer = owner.subscribe([&] {
    ++announcements;
    storedWhenAnnounced.push_back(name());
  });
  auto subscription = name.subscribe([&](const QString& value) { seen.emplace_back(value, name()); });

  name = QStringLiteral("new");

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(QStringLiteral("old"), QStringLiteral("old")));  // at subscribe
  EXPECT_EQ(seen[1], std::make_pair(QStringLiteral("new"), QStringLiteral("old")));
  // Subscribing to the owner makes no call of its own, so the single assignment gives exactly one
  // announcement.
  EXPECT_EQ(announcements, 1);
  EXPECT_EQ(storedWhenAnnounced, std::vector<QString>{QStringLiteral("old")});
  EXPECT_EQ(name(), QStringLiteral("new"));
}

TEST(PublishedTest, EqualAssignmentStillPublishesAndDroppedHandleEndsSubscription) {
  platform::ChangeAnnouncer owner;
  platform::Published<int> count(owner, 3);
  std::vector<int> values;
  {
    auto subscription = count.subscribe([&](int value) { values.push_back(value); });
    count = 3;
    count = 4;
  }
  count = 5;
  // The first 3 comes from subscribing, the second from the equal assignment. The 5 is missing
  // because the handle went with the block.
  EXPECT_EQ(values, (std::vector<int>{3, 3, 4}));
}

TEST(PublishedTest, CallbackMayUnsubscribeItselfDuringDelivery) {
  platform::ChangeAnnouncer owner;
  platform::Published<int> value(owner, 0);
  std::vector<int> first;
  std::vector<int> second;
  platform::Subscription a;
  a = value.subscribe([&](int v) {
    first.push_back(v);
    // The call made on subscribing brings 0, before the handle has been assigned to a, so the
    // reset waits for the value 1.
    if (v == 1) a.reset();
  });
  auto b = value.subscribe([&](int v) { second.push_back(v); });
  value = 1;
  value = 2;
  EXPECT_EQ(first, (std::vector<int>{0, 1}));
  EXPECT_EQ(second, (std::vector<int>{0, 1, 2}));
}

}  // namespace
