#include "runtime/DisplayOwnership.h"
#include "runtime/RuntimeSetup.h"
#include "runtime/RuntimeSetupSteps.h"

#include "platform/files/FileTests.h"
#include "platform/settings/UserDefaults.h"
#include "platform/system/HostFacts.h"
#include "support/PeerLock.h"
#include "support/RuntimeSetupFixture.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace OskuBundledRuntime;

namespace {

// Whether an X server answers on the socket file (a file alone may be stale).
bool socketAnswers(const QString& path) {
  QLocalSocket socket;
  socket.connectToServer(path);
  return socket.waitForConnected(1000);
}

// Clients of display :10 that connect and hang up in a loop, by its abstract
// name and by its socket file in turn, as long as they live: every
// connection the server accepts is listed under the display's names for the
// moment it lasts.
class ConnectionChurn {
 public:
  ConnectionChurn(const QString& socketFile, int clients) {
    const QByteArray path = QFile::encodeName(socketFile);
    for (int client = 0; client < clients; ++client) {
      clients_.emplace_back([this, path, abstract = client % 2 == 0] {
        while (!stop_) connectAndHangUp(path, abstract);
      });
    }
  }
  ~ConnectionChurn() { stop_ = true; }
  int connections() const { return connections_; }

 private:
  void connectAndHangUp(const QByteArray& path, bool abstract) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::copy(path.begin(), path.end(), address.sun_path + (abstract ? 1 : 0));
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) ++connections_;
    ::close(fd);
  }

  std::atomic<bool> stop_ = false;
  std::atomic<int> connections_ = 0;
  std::vector<std::jthread> clients_;  // declared last: joined before the flags go
};

// Display :10 of this machine, with the real X11 socket folder. Held for the
// whole program; the server the product starts there is stopped after each
// test (the product itself never stops a server that holds the display).
class RealDisplayTen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { lock_ = std::make_unique<testsupport::PeerLock>(QStringLiteral("display-10")); }
  static void TearDownTestSuite() { lock_.reset(); }

  void SetUp() override {
    platform::HostFacts::resetActiveForTests();
    socket_ = platform::HostFacts::linux().x11SocketFolder + QStringLiteral("/X10");
    if (platform::exists(socket_)) {
      if (socketAnswers(socket_)) GTEST_SKIP() << "display :10 is served by a program outside this test";
      QFile::remove(socket_);
      QFile::remove(QStringLiteral("/tmp/.X10-lock"));
    }
    hostDisplay_ = qgetenv("OSKU_HOST_DISPLAY");
    qunsetenv("OSKU_HOST_DISPLAY");
    resources_ = std::make_unique<QTemporaryDir>();
    QProcess bundle;
    bundle.start(QStringLiteral("/bin/bash"), {QStringLiteral(OSKU_TEST_SOURCE_DIR "/Extras/bundle_runtime.sh"),
                                               resources_->filePath(QStringLiteral("OskuRuntime"))});
    ASSERT_TRUE(bundle.waitForFinished(60000));
    ASSERT_EQ(bundle.exitCode(), 0) << bundle.readAllStandardError().toStdString();
    qputenv("OSKU_RESOURCES_DIR", QFile::encodeName(resources_->path()));
  }

  void TearDown() override {
    if (const auto server = xServerProcessId()) testsupport::stopProcess(*server);
    qunsetenv("OSKU_RESOURCES_DIR");
    if (!hostDisplay_.isEmpty()) qputenv("OSKU_HOST_DISPLAY", hostDisplay_);
  }

  static inline std::unique_ptr<testsupport::PeerLock> lock_;
  testsupport::IsolatedHome home_;
  std::unique_ptr<QTemporaryDir> resources_;
  QString socket_;
  QByteArray hostDisplay_;
};

TEST_F(RealDisplayTen, SetupBringsUpTheBundledServerOnce) {
  const SetupResult result = performSetup();
  ASSERT_TRUE(std::holds_alternative<SetupSuccess>(result)) << std::get<SetupFailure>(result).text.toStdString();
  EXPECT_EQ(std::get<SetupSuccess>(result).mode, Mode::bundled);
  EXPECT_EQ(platform::UserDefaults::stringValue(QLatin1String(kRuntimeModeKey)), QStringLiteral("bundled"));
  EXPECT_TRUE(socketAnswers(socket_));
  const auto server = xServerProcessId();
  ASSERT_TRUE(server.has_value());
  EXPECT_TRUE(testsupport::isProcessAlive(*server));

  // The installed xhost talks to the new display with the runtime's environment.
  QProcess xhost;
  xhost.setProcessEnvironment(runtimeEnvironment());
  xhost.start(*resolvedXhostPath(), {});
  ASSERT_TRUE(xhost.waitForFinished(20000));
  EXPECT_EQ(xhost.exitCode(), 0) << xhost.readAllStandardError().toStdString();

  // Later starts find the running server and start nothing.
  EXPECT_TRUE(startXServer());
  EXPECT_EQ(xServerProcessId(), server);
  EXPECT_TRUE(testsupport::isProcessAlive(*server));
}

TEST_F(RealDisplayTen, ConnectionsComingAndGoingLeaveTheServerOurs) {
  const SetupResult result = performSetup();
  ASSERT_TRUE(std::holds_alternative<SetupSuccess>(result)) << std::get<SetupFailure>(result).text.toStdString();
  const auto server = xServerProcessId();
  ASSERT_TRUE(server.has_value());

  const ConnectionChurn churn(socket_, 8);
  ASSERT_TRUE(testsupport::waitUntil([&] { return churn.connections() > 100; }));
  for (int check = 0; check < 300; ++check) {
    ASSERT_TRUE(serverHoldsDisplay(kBundledDisplayNumber, *server)) << "check " << check;
    if (check % 30 == 0) {
      // The start a Launch makes finds the same server, and starts nothing.
      ASSERT_TRUE(startXServer()) << "check " << check;
      ASSERT_EQ(xServerProcessId(), server);
    }
  }
}

}  // namespace
