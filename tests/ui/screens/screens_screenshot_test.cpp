/*
 * Takes pictures of the settings, support and wizard screens on a real X display and checks that
 * the pictures exist. The program plays two parts: the parent clears old pictures, runs the
 * ScreenOnXvfb cases in a copy of itself under Xvfb, then loads what they saved, while the child
 * brings each screen into its state and shoots it. Each part skips the other's tests, and the
 * picture names are the only link between them.
 */
#include "platform/settings/Deployment.h"
#include "runtime/RuntimeSetupSteps.h"
#include "session/manager/RDPManager.h"
#include "ui/kit/Style.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SupportView.h"
#include "ui/setup/SetupWizardView.h"

#include "support/RuntimeSetupFixture.h"
#include "support/XcbScreenshots.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

namespace {

using namespace std::chrono_literals;

// The detail column of the main window at its smallest (700 x 500 less the sidebar).
const QSize kDetailColumn(510, 500);

// These must match the names the cases below pass to shoot. A new picture is checked only if its
// name is added here.
const QStringList kShots{QStringLiteral("settings"), QStringLiteral("support"), QStringLiteral("wizard_failed"),
                         QStringLiteral("wizard_complete"), QStringLiteral("wizard_running")};

// Starts this program again under Xvfb for the cases below, then checks what they saved.
TEST(ScreensScreenshotTest, ScreensAreDrawnOnARealDisplay) {
  // Without this the child could start a further child of its own.
  if (testsupport::isXvfbChild()) GTEST_SKIP() << "runs in the parent program";
  // A picture left from an earlier run would hide a case that saved nothing this time.
  for (const QString& name : kShots) QFile::remove(QStringLiteral(OSKU_TEST_BINARY_DIR "/screenshots/") + name + ".png");
  ASSERT_EQ(testsupport::runCasesUnderXvfb(QStringLiteral("ScreenOnXvfb.*")), 0);
  for (const QString& name : kShots) {
    SCOPED_TRACE(name.toStdString());
    const QImage shot(QStringLiteral(OSKU_TEST_BINARY_DIR "/screenshots/") + name + ".png");
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 500);
  }
}

class ScreenOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the case's body from running, but gtest still calls TearDown.
    if (!testsupport::isXvfbChild()) GTEST_SKIP() << "runs under Xvfb only";
    ui::Style::installIconTheme();
  }
  void TearDown() override {
    // A setup pass may have started an X server that outlives its view. The id is optional, so
    // cases that started none have nothing to stop.
    if (const auto server = OskuBundledRuntime::xServerProcessId()) testsupport::stopProcess(*server);
  }
  static void shoot(QWidget& window, const QString& name) {
    EXPECT_FALSE(testsupport::saveScreenshot(window, name).isEmpty()) << name.toStdString();
  }
};

TEST_F(ScreenOnXvfb, Settings) {
  testsupport::IsolatedHome home;
  auto manager = RDPManager::create();
  platform::ChangeAnnouncer window;
  platform::Published<bool> wizard{window, false};
  platform::Published<std::optional<int>> tab{window, 1};
  SettingsView view(manager, wizard, tab);
  view.resize(kDetailColumn);
  shoot(view, QStringLiteral("settings"));
}

TEST_F(ScreenOnXvfb, Support) {
  // Starts from the current deployment and changes a single field. The setting is shared by the
  // whole process, so it is reloaded once the picture is taken.
  platform::Deployment deployment = platform::Deployment::current();
  deployment.serviceDomain = QStringLiteral("osku.example");
  platform::Deployment::setCurrentForTests(deployment);
  SupportView view;
  view.resize(kDetailColumn);
  shoot(view, QStringLiteral("support"));
  platform::Deployment::reloadForTests();
}

TEST_F(ScreenOnXvfb, WizardAfterAFailedPass) {
  testsupport::RuntimeSetupFixture fixture;  // no tools: the pass fails with its whole help text
  SetupWizardView view([] {});
  view.show();
  ASSERT_TRUE(testsupport::waitUntil([&] { return view.manager()->hasFailed(); }, 60s));
  shoot(view, QStringLiteral("wizard_failed"));
}

TEST_F(ScreenOnXvfb, WizardAfterASuccessfulPass) {
  testsupport::RuntimeSetupFixture fixture;
  // With both the client and the display server in the resources the pass can finish. The failed
  // case above differs by adding neither.
  fixture.addResourceClient();
  fixture.addResourceDisplayServer();
  SetupWizardView view([] {});
  view.show();
  ASSERT_TRUE(testsupport::waitUntil([&] { return view.manager()->isComplete(); }, 60s));
  shoot(view, QStringLiteral("wizard_complete"));
}

TEST_F(ScreenOnXvfb, WizardWhileThePassRuns) {
  testsupport::RuntimeSetupFixture fixture;
  fixture.addResourceClient();
  // The held display server keeps the pass from finishing until the file at this path is written,
  // which leaves time to picture a running step.
  const QString goAhead = fixture.addHeldResourceDisplayServer();
  SetupWizardView view([] {});
  view.show();
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return view.manager()->steps().front().status == StepStatus::running; }, 60s));
  shoot(view, QStringLiteral("wizard_running"));
  // Released only after the picture. The wait that follows lets the pass end before the view and
  // the fixture's folders are destroyed.
  testsupport::writeFile(goAhead, {});
  EXPECT_TRUE(testsupport::waitUntil([&] { return !view.manager()->isRunning(); }, 60s));
}

}  // namespace
