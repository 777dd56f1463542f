/*
 * Runs a whole setup pass against a local HTTPS server in place of the package host and checks
 * what gets installed or what the failure text says. A table row picks the package, whether curl
 * is told to trust the server's certificate and whether a pkgutil exists; the test turns these
 * into served bytes and environment variables before it calls performSetup(). The server is shared
 * by the suite, while the fixture is new for each row. TearDown takes back the served path, the
 * deployment and the variables that differ between rows, so one row cannot change the outcome of
 * the next.
 */
#include "runtime/RuntimeSetup.h"
#include "runtime/RuntimeSetupSteps.h"

#include "platform/files/FileTests.h"
#include "platform/settings/Deployment.h"
#include "support/DownloadServer.h"
#include "support/RuntimeSetupFixture.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace OskuBundledRuntime;

namespace {

// The setup has to request exactly this path from packageDownloadHost. The absent row serves
// nothing here and so gets a 404.
const QString kPackagePath = QStringLiteral("/XQuartz/XQuartz/releases/download/XQuartz-2.8.5/XQuartz-2.8.5.pkg");

enum class Package { displayServer, noDisplayServer, unreadable, absent };

// Builds a package in the shape the unpack leaves: the server tree at
// Payload/opt/X11 (or, without a server, only somewhere else).
QByteArray makePackage(Package kind, const testsupport::RuntimeSetupFixture& fixture) {
  // Plain text makes tar fail inside the fake pkgutil, which puts "tar:" into the log.
  if (kind == Package::unreadable) return QByteArrayLiteral("this is not an installer package");
  QTemporaryDir tree;
  // The package without a server still holds an Xquartz, but under usr/X11, so finding the name
  // somewhere in the package must not be enough.
  const QString serverAt = kind == Package::displayServer ? QStringLiteral("Payload/opt/X11/bin/Xquartz")
                                                          : QStringLiteral("Payload/usr/X11/bin/Xquartz");
  testsupport::writeFile(tree.filePath(serverAt), fixture.displayServerScript(fixture.fakeServerCommand()));
  // Written for both kinds: opt/X11/bin exists even without a server, so the folder's presence
  // alone proves nothing.
  testsupport::writeFile(tree.filePath(QStringLiteral("Payload/opt/X11/bin/xhost")), "#!/bin/sh\n");
  QProcess tar;
  // Packing from inside the tree makes the entries start with Payload/, the layout the setup looks
  // for after unpacking.
  tar.setWorkingDirectory(tree.path());
  tar.start(QStringLiteral("tar"), {QStringLiteral("-cf"), QStringLiteral("-"), QStringLiteral("Payload")});
  tar.waitForFinished(30000);
  return tar.readAllStandardOutput();
}

struct DownloadCase {
  const char* name;
  Package package;
  bool trustTestCa;
  bool unpackerPresent;
  const char* message;   // last line of the log, or nullptr for success
  const char* logHolds;  // text from the tools' output, or nullptr
};

class SetupDownload : public ::testing::TestWithParam<DownloadCase> {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<testsupport::DownloadServer>(); }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(server_->isRunning()) << server_->failure().toStdString();
    platform::Deployment deployment = platform::Deployment::current();
    deployment.packageDownloadHost = server_->host();
    platform::Deployment::setCurrentForTests(deployment);
    // Keeps a proxy configured on the machine from taking the request to the local server. Tools
    // differ in which spelling they read.
    qputenv("no_proxy", "127.0.0.1");
    qputenv("NO_PROXY", "127.0.0.1");
  }

  void TearDown() override {
    // A CA file left set would make the untrusted row succeed if it ran next, and a package left
    // on the server would do the same for the absent row.
    qunsetenv("CURL_CA_BUNDLE");
    qunsetenv("BASH_ENV");
    server_->remove(kPackagePath);
    platform::Deployment::reloadForTests();
  }

  // pkgutil does not exist here. The shell sources BASH_ENV before it runs a
  // command, so a test can give the setup's commands a stand-in that unpacks
  // the test's packages (plain tar archives).
  void provideUnpacker() const {
    const QString tools = fixture.scratch() + QStringLiteral("/fake-tools.sh");
    // The status of the last command is the function's status, so a tar failure reaches the setup
    // as a pkgutil failure.
    testsupport::writeFile(tools,
                           "pkgutil() {\n"
                           "  [ \"$1\" = --expand-full ] || return 2\n"
                           "  mkdir -p \"$3\" && tar -xf \"$2\" -C \"$3\"\n"
                           "}\n");
    qputenv("BASH_ENV", QFile::encodeName(tools));
  }

  static inline std::unique_ptr<testsupport::DownloadServer> server_;
  testsupport::RuntimeSetupFixture fixture;
};

TEST_P(SetupDownload, DownloadsAndUnpacksTheDisplayServerPackage) {
  const DownloadCase& row = GetParam();
  fixture.addResourceClient();
  if (row.package != Package::absent) server_->serve(kPackagePath, makePackage(row.package, fixture));
  if (row.trustTestCa) qputenv("CURL_CA_BUNDLE", QFile::encodeName(server_->caFile()));
  if (row.unpackerPresent) provideUnpacker();

  const SetupResult result = performSetup();
  const QString installed = fixture.installedRoot();

  if (row.message == nullptr) {
    // The streamed text is evaluated only when the assertion fails, so std::get<SetupFailure> is
    // not reached on a success.
    ASSERT_TRUE(std::holds_alternative<SetupSuccess>(result)) << std::get<SetupFailure>(result).text.toStdString();
    EXPECT_EQ(std::get<SetupSuccess>(result).mode, Mode::bundled);
    EXPECT_TRUE(platform::isExecutable(installed + QStringLiteral("/opt/X11/bin/Xquartz")));
    // The package's xhost also serves as the runtime's own.
    EXPECT_TRUE(platform::isExecutable(installed + QStringLiteral("/bin/xhost")));
    // The packed Xquartz is the fixture's counting script, so a count of 1 shows that the
    // downloaded server is the one that ran.
    EXPECT_EQ(fixture.displayServerStarts(), 1);
  } else {
    ASSERT_TRUE(std::holds_alternative<SetupFailure>(result));
    const QString text = std::get<SetupFailure>(result).text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Could not install the display server inside Osku.\n\n")));
    // Index 1 takes everything after the "Details:" heading, which is the log of this pass.
    const QString details = text.section(QStringLiteral("\n\nDetails:\n"), 1);
    EXPECT_TRUE(details.startsWith(
        QStringLiteral("Downloading display server (XQuartz) into Osku…\nDownloading XQuartz…\n")))
        << details.toStdString();
    EXPECT_TRUE(details.endsWith(QLatin1String(row.message))) << details.toStdString();
    if (row.logHolds != nullptr) {
      EXPECT_TRUE(details.contains(QLatin1String(row.logHolds))) << details.toStdString();
    }
    // A package that could not be used leaves no partial server folder behind.
    EXPECT_FALSE(platform::exists(installed + QStringLiteral("/opt/X11")));
  }
  // The download folder never outlives the pass.
  EXPECT_TRUE(QDir(fixture.temporaryFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

INSTANTIATE_TEST_SUITE_P(
    Packages, SetupDownload,
    ::testing::Values(
        DownloadCase{"PackageWithDisplayServer", Package::displayServer, true, true, nullptr, nullptr},
        DownloadCase{"PackageNotOnTheServer", Package::absent, true, true, "Download failed.", "404"},
        DownloadCase{"UntrustedServerCertificate", Package::displayServer, false, true, "Download failed.",
                     "curl: (60)"},
        DownloadCase{"NoUnpackerOnThisHost", Package::displayServer, true, false,
                     "Could not read the XQuartz installer package.", "pkgutil: command not found"},
        DownloadCase{"UnreadablePackage", Package::unreadable, true, true,
                     "Could not read the XQuartz installer package.", "tar:"},
        DownloadCase{"PackageWithoutDisplayServer", Package::noDisplayServer, true, true,
                     "XQuartz package did not contain a display server.", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
