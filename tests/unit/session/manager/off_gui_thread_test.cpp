#include "session/manager/OffGuiThread.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Owner {
  std::vector<std::vector<std::string>> received;
};

// Each result is moved out on the GUI thread while its worker may still be
// finishing: whichever thread releases a result or a job last must be the one
// that used it last, or ThreadSanitizer reports the pair.
TEST(OffGuiThreadTest, ManyResultsReachTheGuiThreadWhole) {
  constexpr int kJobs = 400;
  auto owner = std::make_shared<Owner>();
  for (int i = 0; i < kJobs; ++i) {
    offGuiThread<std::vector<std::string>, Owner>(
        owner, [i] { return std::vector<std::string>(3, "result " + std::to_string(i)); },
        [](Owner& self, std::vector<std::string> result) { self.received.push_back(std::move(result)); });
  }
  // The GUI thread takes each result the moment it is queued, so results are
  // often applied before their workers have finished.
  QDeadlineTimer deadline(std::chrono::seconds(30));
  while (owner->received.size() < kJobs && !deadline.hasExpired()) QCoreApplication::processEvents();
  ASSERT_EQ(owner->received.size(), static_cast<size_t>(kJobs));
  for (const auto& result : owner->received) {
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0].rfind("result ", 0), 0u);
  }
}

TEST(OffGuiThreadTest, AnOwnerGoneBeforeTheResultArrivesNeverSeesIt) {
  auto owner = std::make_shared<Owner>();
  std::weak_ptr<Owner> watched = owner;
  bool applied = false;
  offGuiThread<int, Owner>(owner, [] { return 7; }, [&](Owner&, int) { applied = true; });
  owner.reset();
  testsupport::pumpEvents(std::chrono::milliseconds(200));
  EXPECT_TRUE(watched.expired());
  EXPECT_FALSE(applied);
}

}  // namespace
