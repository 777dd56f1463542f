/*
 * Checks the text that log calls produce and the fields that a deployment file fills. A log line
 * is built from a template and arguments marked public or private by the caller, and only public
 * ones show their text. Deployment values are read from a file written to a temporary folder, and
 * whatever the file lacks stays empty.
 */
#include "platform/logging/Log.h"
#include "platform/settings/Deployment.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using platform::LogArg;

TEST(LogTest, PrivateArgumentsNeverReachTheLine) {
  EXPECT_EQ(platform::formatLogLine(QStringLiteral("FreeRDP exited with code %1 — %2"),
                                    {LogArg::pub(qint64{131}), LogArg::priv(QStringLiteral("/p:hunter2"))}),
            QStringLiteral("FreeRDP exited with code 131 — <private>"));
}

// Markers are filled in from the template alone. Chained QString::arg calls would replace the
// inserted "%2" as well and give "b and b".
TEST(LogTest, ArgumentTextIsNotScannedForMarkers) {
  EXPECT_EQ(platform::formatLogLine(QStringLiteral("%1 and %2"),
                                    {LogArg::pub(QStringLiteral("%2")), LogArg::pub(QStringLiteral("b"))}),
            QStringLiteral("%2 and b"));
  // A percent sign with no digit after it is ordinary text.
  EXPECT_EQ(platform::formatLogLine(QStringLiteral("100% of %1"), {LogArg::pub(QStringLiteral("x"))}),
            QStringLiteral("100% of x"));
}

TEST(DeploymentTest, ReadsEveryValueAndLeavesMissingOnesEmpty) {
  QTemporaryDir folder;
  const QString path = folder.path() + QStringLiteral("/deployment.ini");
  testsupport::writeFile(path,
                         "[api]\nhost=api.example.test\n"
                         "[location]\nkey_table=0a0b\nkey_byte=0x5A\n"
                         "[service]\ndomain=osku.example.test\n"
                         "[news]\nitem1_title=Hello\nitem1_link=https://osku.example.test/a\nitem3_detail=Body\n");
  const platform::Deployment d = platform::Deployment::fromFile(path);
  EXPECT_EQ(d.apiHost, QStringLiteral("api.example.test"));
  // Each two hex digits make one byte, so 0a0b becomes two bytes.
  EXPECT_EQ(d.geolocationKeyTable, QByteArray("\x0a\x0b", 2));
  EXPECT_EQ(d.geolocationKeyByte, 0x5A);
  // Both support values are derived from the service domain, and only the page's URL carries the
  // scheme.
  EXPECT_EQ(d.supportAddress(), QStringLiteral("osku.example.test/support"));
  EXPECT_EQ(d.supportPageUrl(), QStringLiteral("https://osku.example.test/support"));
  EXPECT_EQ(d.newsItems[0].title, QStringLiteral("Hello"));
  EXPECT_EQ(d.newsItems[0].link, QStringLiteral("https://osku.example.test/a"));
  // Items count from 1 in the file and from 0 in the array, so item3 lands at index 2.
  EXPECT_EQ(d.newsItems[2].detail, QStringLiteral("Body"));
  EXPECT_TRUE(d.databaseHost.isEmpty());
  EXPECT_TRUE(d.makerDomain.isEmpty());
}

TEST(DeploymentTest, MissingFileGivesEmptyValues) {
  const platform::Deployment d = platform::Deployment::fromFile(QStringLiteral("/nonexistent/deployment.ini"));
  EXPECT_TRUE(d.apiHost.isEmpty());
  EXPECT_EQ(d.geolocationKeyByte, 0);
}

}  // namespace
