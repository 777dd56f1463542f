// Every control of every screen can be reached by the user at every allowed
// window size, font size and scale: inside the visible part of its window, or
// of the scroll area that holds it. The table runs at the scale the program
// was started with; the first run starts the program again at twice the
// scale. Pictures of the launcher at 700 x 500 with an 11-pt font are written
// to <build>/screenshots/ for a person to look at.
#include "platform/settings/Deployment.h"
#include "session/manager/RDPManager.h"
#include "support/MainWindowReady.h"
#include "support/OwnDisplay.h"
#include "support/RuntimeSetupFixture.h"
#include "support/TestEnvironment.h"
#include "ui/app/ContentView.h"
#include "ui/app/Sidebar.h"
#include "ui/checks/Reachability.h"
#include "ui/kit/Style.h"
#include "ui/setup/SetupWizardView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>

namespace {

using testsupport::waitUntil;

// A namespace-scope constant, so the request is made during start-up, ahead of main and of the
// first widget.
const bool kOwnDisplay = testsupport::requestOwnDisplay();

struct WindowSize {
  int width;
  int height;
};
// The smallest window, one a little larger, and the window as it first opens.
constexpr WindowSize kWindowSizes[] = {{700, 500}, {820, 560}, {920, 680}};
// Three font sizes times three window sizes times three tabs makes 27 screens checked in one run,
// and the run at twice the scale checks them again.
constexpr int kFontPoints[] = {9, 11, 13};

// It has no spaces, so a label that breaks lines only at blanks cannot wrap it and would push its
// surroundings wider.
const QString kLongWord = QStringLiteral("Maintenance-window-for-every-server-in-the-Frankfurt-and-Oslo-regions");

double scale() {
  const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
  return factor.isEmpty() ? 1.0 : factor.toDouble();
}

// Gives "1x" or "2x". It goes into the picture names, so the two runs do not overwrite each
// other's files.
QString scaleName() { return QString::number(scale()) + u'x'; }

// Each test gets a fresh runtime folder, a made-up deployment and the original font. Tests change
// the application font as they go, then open windows with openWindow, let them settle and measure
// or picture them.
class ScreensGeometryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(testsupport::ownDisplay(), nullptr) << testsupport::ownDisplayFailure().toStdString();
    ui::Style::installIconTheme();  // as the application does at start
    platform::Deployment deployment;  // no service hosts: nothing leaves the machine
    deployment.serviceDomain = QStringLiteral("osku.example");
    deployment.makerDomain = QStringLiteral("osku.example");
    deployment.exampleAddress = QStringLiteral("192.168.1.100");
    deployment.exampleHostName = QStringLiteral("server.example.com");
    // The deployment is held for the whole program, so it has to be in place before the first
    // window is built.
    platform::Deployment::setCurrentForTests(deployment);
    QFile::copy(QStringLiteral(OSKU_TEST_SOURCE_DIR "/resources/Logo.png"),
                runtime.resources() + QStringLiteral("/Logo.png"));
    // The application font belongs to the whole process. It is kept here so that TearDown can undo
    // what a test sets, and so each test derives its sizes from the same font.
    defaultFont = QApplication::font();
  }

  void TearDown() override { QApplication::setFont(defaultFont); }

  // A main window at size, with everything the launcher can show at once:
  // the custom address with its warning, the visible password with its
  // warning, long news and a long status line.
  std::unique_ptr<ContentView> openWindow(WindowSize size) {
    auto window = std::make_unique<ContentView>();
    window->resize(size.width, size.height);
    window->show();
    // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(testsupport::waitUntilReady(*window));
    RDPManager& manager = *window->rdpManager();
    manager.username = QStringLiteral("alice");
    manager.password = QStringLiteral("correct horse");
    manager.showPassword = true;
    // The last part, 300, is above 255, so this is no valid IPv4 address and calls up the field's
    // warning.
    manager.customIP = QStringLiteral("10.0.0.300");
    manager.statusText = QStringLiteral("Connected to Norway - Oslo Junior 1 as a-rather-long-user-name@example.com");
    // One item has the long word in its title, detail and link, and the other has no link at all,
    // so both shapes of news are laid out.
    manager.news = {
        RDPManager::NewsItem{QUuid::createUuid(), kLongWord, QStringLiteral("Detail ") + kLongWord,
                             QStringLiteral("https://osku.example/status/") + kLongWord},
        RDPManager::NewsItem{QUuid::createUuid(), QStringLiteral("New region"),
                             QStringLiteral("New York East is open to every account."), std::nullopt},
    };
    settle();
    return window;
  }

  // Gives posted changes and layout passes time to run. Measuring straight after a change could
  // still see the old geometry.
  static void settle() { testsupport::pumpEvents(std::chrono::milliseconds(250)); }

  static void capture(QWidget* widget, const QString& name) {
    const QString folder = QStringLiteral(OSKU_TEST_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    const QString path = folder + u'/' + name + QStringLiteral(".png");
    EXPECT_TRUE(widget->grab().save(path)) << path.toStdString();
  }

  testsupport::RuntimeSetupFixture runtime;
  QFont defaultFont;
};

TEST_F(ScreensGeometryTest, EveryControlOfEveryScreenCanBeReached) {
  for (const int points : kFontPoints) {
    QFont font = defaultFont;
    font.setPointSize(points);
    // Set before the window is built, so every widget in it is laid out with this font from the
    // start.
    QApplication::setFont(font);
    for (const WindowSize size : kWindowSizes) {
      const QString where = QStringLiteral("%1x%2, %3 pt, scale %4").arg(size.width).arg(size.height).arg(points)
                                .arg(scaleName());
      SCOPED_TRACE(where.toStdString());
      std::unique_ptr<ContentView> window = openWindow(size);
      // A layout that needs more room can force a window to grow. Without this check the row would
      // then pass at a larger size than the one it names.
      ASSERT_EQ(window->size(), QSize(size.width, size.height));
      for (const int tab : {0, 1, 2}) {
        window->selectedTab = tab;
        settle();
        ASSERT_NE(window->currentScreen(), nullptr);
        // A screen with no controls would also report no unreachable ones, so this makes sure
        // there was something to check.
        EXPECT_GT(uichecks::shownControls(window->currentScreen()).size(), 0);
        // The whole window is examined, not just the current screen, so the sidebar's controls are
        // covered on each tab too.
        const QStringList problems = uichecks::unreachableControls(window.get());
        EXPECT_TRUE(problems.isEmpty()) << "screen " << tab << ":\n  " << qPrintable(problems.join(u"\n  "));
        EXPECT_EQ(window->sidebar()->width(), Sidebar::kMaximumWidth)
            << "screen " << tab << ": nothing on the screen pushes the sidebar narrower";
      }
    }
  }
}

TEST_F(ScreensGeometryTest, SetupWizardControlsCanBeReachedInEveryState) {
  QString log;
  // Forty long lines make a failure text far taller and wider than the wizard, so its buttons stay
  // reachable only if the text gives way.
  for (int line = 0; line < 40; ++line) log += QStringLiteral("install: copying /opt/X11/lib/part-%1 ").arg(line) + kLongWord + u'\n';
  for (const int points : kFontPoints) {
    QFont font = defaultFont;
    font.setPointSize(points);
    QApplication::setFont(font);
    for (const char* state : {"failed", "complete"}) {
      SCOPED_TRACE(QStringLiteral("%1 pt, %2, scale %3").arg(points).arg(QLatin1String(state)).arg(scaleName()).toStdString());
      SetupWizardView wizard([] {});
      // The states are set straight on the manager, so no real setup pass has to fail or finish.
      // The message goes in before the flag, so it is there when the wizard turns to its failed
      // state.
      if (QLatin1String(state) == QLatin1String("failed")) {
        wizard.manager()->failureMessage = QStringLiteral("The connection tools could not be prepared.\n\n") + log;
        wizard.manager()->hasFailed = true;
      } else {
        wizard.manager()->isComplete = true;
      }
      wizard.show();
      settle();
      // The long log must not stretch the wizard: its size is the same in both states and with
      // every font.
      EXPECT_EQ(wizard.size(), QSize(SetupWizardView::kWidth, SetupWizardView::kHeight));
      const QStringList problems = uichecks::unreachableControls(&wizard);
      EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(u"\n  "));
      // Confirms that the intended state is on show: a failed pass offers retryButton, a complete
      // one continueButton. Otherwise the reachability check could pass on the wrong page.
      EXPECT_TRUE(uichecks::shownControls(&wizard).join(u' ').contains(
          QLatin1String(QLatin1String(state) == QLatin1String("failed") ? "retryButton" : "continueButton")));
    }
  }
}

TEST_F(ScreensGeometryTest, PicturesOfTheSmallestWindowWithAnElevenPointFont) {
  QFont font = defaultFont;
  font.setPointSize(11);
  QApplication::setFont(font);
  std::unique_ptr<ContentView> window = openWindow({700, 500});
  // The order must match the tab numbers, since names[tab] labels the picture. Tab 1 at normal
  // scale gives window-700x500-11pt-settings-1x.png.
  const QString names[] = {QStringLiteral("launcher"), QStringLiteral("settings"), QStringLiteral("support")};
  for (const int tab : {0, 1, 2}) {
    window->selectedTab = tab;
    settle();
    capture(window.get(), QStringLiteral("window-700x500-11pt-%1-%2").arg(names[tab], scaleName()));
  }
  // The launcher scrolled down to its news, where long words wrap.
  window->selectedTab = 0;
  settle();
  auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("launcherScroll"));
  ASSERT_NE(scroll, nullptr);
  // The maximum is known only once the layout is done, which is why the window settles before
  // this, and once more before the picture so that the scrolled page is drawn.
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  settle();
  capture(window.get(), QStringLiteral("window-700x500-11pt-launcher-news-%1").arg(scaleName()));
}

TEST_F(ScreensGeometryTest, EverythingAgainAtTwiceTheScale) {
  // The second run has a scale of 2 and stops here, so the program cannot keep starting itself.
  if (scale() != 1.0) GTEST_SKIP() << "this is the run at another scale";
  QProcess again;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Qt reads the scale factor when the application starts, so changing it needs a new process.
  environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
  again.setProcessEnvironment(environment);
  again.setProcessChannelMode(QProcess::ForwardedChannels);
  again.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=ScreensGeometryTest.*-ScreensGeometryTest.EverythingAgain*")});
  ASSERT_TRUE(again.waitForStarted());
  // On a timeout the test returns here, and destroying the QProcess kills the child, so no second
  // run is left behind.
  ASSERT_TRUE(waitUntil([&] { return again.state() == QProcess::NotRunning; }, std::chrono::minutes(8)));
  // The exit code means something only after a normal exit, so a crash is reported by this check.
  EXPECT_EQ(again.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(again.exitCode(), 0) << "the run at twice the scale failed (its output is above)";
}

}  // namespace
