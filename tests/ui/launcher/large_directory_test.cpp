// The largest directory the limits allow, loaded into a shown launcher: the
// window keeps answering while it is fetched, decoded, sorted and listed.
#include "directory/PeerLimits.h"
#include "support/GuiThreadWatch.h"
#include "support/ServerListFixture.h"
#include "support/launcher/LauncherOnWebPeer.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <cstdio>

namespace serverlist {
namespace {

using namespace std::chrono_literals;

// The budget of one frame at 60 Hz.
constexpr double kFrameMs = 16.0;

QByteArray largestDirectory() {
  QList<QByteArray> items;
  for (std::size_t i = 0; i < PeerLimits::kMaxServers; ++i) {
    const int n = static_cast<int>(i);
    items.append(serverJson(QStringLiteral("Country %1").arg(n % 97), QStringLiteral("Server %1").arg(n),
                            QStringLiteral("10.%1.%2.%3").arg(n / 65536).arg(n / 256 % 256).arg(n % 256),
                            (n * 37 % 180) - 90.0, (n * 53 % 360) - 180.0));
  }
  return metadataJson(items);
}

TEST(LargeDirectoryTest, TheWindowKeepsAnsweringWhileTheLargestListLoads) {
  testsupport::LauncherOnWebPeer launcher(largestDirectory());
  ASSERT_TRUE(launcher.ok());
  testsupport::pumpEvents(300ms);

  const testsupport::GuiThreadWatch watch;
  launcher.manager->username = QStringLiteral("alice");
  launcher.manager->password = QStringLiteral("secret");
  ASSERT_TRUE(testsupport::waitUntil([&] { return launcher.manager->statusText().startsWith("Nearest server: "); }, 30s))
      << launcher.manager->statusText();
  testsupport::pumpEvents(200ms);  // the picker rebuilds on the next turns of the loop

  auto* box = launcher.find<QComboBox>(QStringLiteral("serverBox"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(static_cast<std::size_t>(box->count()), PeerLimits::kMaxServers);
  EXPECT_EQ(box->currentText(), launcher.manager->selectedServer().name);
  std::printf("largest directory: longest GUI-thread work between 1 ms ticks %.1f ms (wall gap %.1f ms)\n",
              watch.longestBusyGapMs(), watch.longestWallGapMs());
  // A Debug build under AddressSanitizer runs several times slower than the
  // program users get; there the load is checked and its gap only printed.
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(watch.longestBusyGapMs(), kFrameMs);
#endif
}

}  // namespace
}  // namespace serverlist
