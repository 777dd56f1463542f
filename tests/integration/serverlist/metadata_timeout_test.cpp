// The metadata request gives up when the API accepts the connection and then
// says nothing. The documented 15 s is shortened through the time-out seam.
#include "platform/settings/Deployment.h"
#include "platform/time/Timeouts.h"
#include "session/manager/RDPManager.h"
#include "support/PeerLock.h"
#include "support/TestEnvironment.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(MetadataTimeoutTest, SilentApiEndsAsATransportFailure) {
  testsupport::PeerLock lock(QStringLiteral("port-8443"));
  QTcpServer silentApi;  // accepts, never answers the TLS handshake
  ASSERT_TRUE(silentApi.listen(QHostAddress::LocalHost, 8443)) << silentApi.errorString().toStdString();

  testsupport::IsolatedHome home;
  platform::Deployment deployment;
  deployment.apiHost = QStringLiteral("127.0.0.1");
  platform::Deployment::setCurrentForTests(deployment);
  platform::Timeouts::overrideForTests("metadata.request", std::chrono::milliseconds(300));

  auto manager = RDPManager::create();
  manager->username = QStringLiteral("alice");
  manager->password = QStringLiteral("secret");
  EXPECT_TRUE(testsupport::waitUntil(
      [&] { return manager->statusText() == QStringLiteral("Could not fetch servers — check your connection"); },
      std::chrono::seconds(20)))
      << manager->statusText().toStdString();
  EXPECT_EQ(manager->serverListMessage(), QStringLiteral("Could not load the server list — press Refresh to try again"));
  EXPECT_TRUE(manager->servers().empty());

  platform::Timeouts::clearOverridesForTests();
  platform::Deployment::reloadForTests();
}

}  // namespace
