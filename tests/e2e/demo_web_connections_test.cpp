// The demo's start as a user meets it (the demo user remembered, the list
// from the database): the news, the address echo and the geolocation, all to
// the one web services host, share their connections.
#include "demo/DemoServers.h"
#include "support/demo/DemoProcess.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace std::chrono_literals;

TEST(DemoWebConnectionsTest, TheStartOpensAtMostTwoConnectionsToTheWebServices) {
  testsupport::DemoResourceLocks locks;
  const QTemporaryDir pictures;
  testsupport::DemoProcess demo({QStringLiteral("--screenshot"), pictures.filePath(QStringLiteral("window.png"))});
  ASSERT_TRUE(demo.started());
  ASSERT_TRUE(demo.waitForLine(QStringLiteral("Auto-selected nearest server: ") +
                                   demo::displayName(demo::kSecondSchemaServers.front()),
                               240s))
      << demo.output().toStdString();
  // The window has drawn the list: the start is over.
  ASSERT_TRUE(demo.waitForLine(QStringLiteral("demo: screenshot of the main window"), 60s))
      << demo.output().toStdString();
  demo.signal(SIGINT);
  ASSERT_TRUE(demo.waitForExit(120s)) << demo.output().toStdString();

  const auto counts = QRegularExpression(QStringLiteral("demo: the web services took (\\d+) requests over (\\d+) connections"))
                          .match(demo.output());
  ASSERT_TRUE(counts.hasMatch()) << demo.output().toStdString();
  // News, address echo and geolocation.
  EXPECT_GE(counts.captured(1).toInt(), 3) << demo.output().toStdString();
  EXPECT_LE(counts.captured(2).toInt(), 2) << demo.output().toStdString();
  EXPECT_GE(counts.captured(2).toInt(), 1);
}

}  // namespace
