// The main window on a real X server under a window manager: its size
// limit as the window manager applies it, and what it looks like on each
// sidebar entry (screenshots in <build>/screenshots/).
#include "platform/settings/Deployment.h"
#include "support/MainWindowReady.h"
#include "support/OwnDisplay.h"
#include "support/RuntimeSetupFixture.h"
#include "support/TestEnvironment.h"
#include "support/WindowManager.h"
#include "ui/app/ContentView.h"
#include "ui/app/Sidebar.h"
#include "ui/kit/Style.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QWindow>

namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;

// Called for its effect. As a namespace-scope constant it is initialised with the program's
// statics, so the display is asked for ahead of the test bodies.
const bool kOwnDisplay = testsupport::requestOwnDisplay();

// The exit code stays -1 when the tool hits the timeout or crashes, so callers that compare it
// with 0 fail in those cases. The text mixes standard output and standard error.
struct Output {
  int exitCode = -1;
  QString text;
};

Output runOnDisplay(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  Output output;
  // The tool talks to the X server, which is this process's: keep its events flowing.
  waitUntil([&] { return process.state() == QProcess::NotRunning; }, 30s);
  // The result of the wait is not kept, so the state tells whether 30 s ran out. The tool is then
  // killed and reaped before the QProcess is destroyed, and the caller gets -1 with no text.
  if (process.state() != QProcess::NotRunning) {
    process.kill();
    process.waitForFinished();
    return output;
  }
  output.text = QString::fromLocal8Bit(process.readAll());
  if (process.exitStatus() == QProcess::NormalExit) output.exitCode = process.exitCode();
  return output;
}

// The size of an X window as the server has it.
QSize serverSize(WId window) {
  // Asks through a separate client because QWidget::size() is only Qt's view of the window, which
  // can differ from the server's until the resize events have been handled.
  const Output info = runOnDisplay(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
  const auto width = QRegularExpression(QStringLiteral("Width: (\\d+)")).match(info.text);
  const auto height = QRegularExpression(QStringLiteral("Height: (\\d+)")).match(info.text);
  // A missing line, for instance because the window is not known yet, gives a default QSize of -1
  // x -1. Its isValid() is false, which SetUp polls on.
  if (!width.hasMatch() || !height.hasMatch()) return {};
  return {width.captured(1).toInt(), height.captured(1).toInt()};
}

class MainWindowOnDisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without a display the window manager stays null. SetUp's first assertion then ends the test
    // before it dereferences that pointer.
    if (testsupport::ownDisplay() != nullptr) {
      windowManager = std::make_unique<testsupport::WindowManager>(testsupport::ownDisplay()->displayName());
    }
  }
  static void TearDownTestSuite() { windowManager.reset(); }

  void SetUp() override {
    ASSERT_NE(testsupport::ownDisplay(), nullptr) << testsupport::ownDisplayFailure().toStdString();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(windowManager->isRunning()) << "openbox did not take the display";
    ui::Style::installIconTheme();  // as the application does at start
    platform::Deployment deployment;  // no service hosts: nothing leaves the machine
    deployment.serviceDomain = QStringLiteral("osku.example");
    deployment.makerDomain = QStringLiteral("osku.example");
    deployment.exampleAddress = QStringLiteral("192.168.1.100");
    deployment.exampleHostName = QStringLiteral("server.example.com");
    deployment.newsItems = {{{QStringLiteral("Welcome to Osku"), QStringLiteral("Sign in to see your servers."),
                              QStringLiteral("https://osku.example/")},
                             {QStringLiteral("Need help?"), QStringLiteral("Our support team is here for you."),
                              QStringLiteral("https://osku.example/support")},
                             {QStringLiteral("Tip"), QStringLiteral("Ctrl+Return launches the session."), QString()}}};
    // Set before ContentView is built, so that its construction and first show already run with
    // these values.
    platform::Deployment::setCurrentForTests(deployment);
    QFile::copy(QStringLiteral(OSKU_TEST_SOURCE_DIR "/resources/Logo.png"),
                runtime.resources() + QStringLiteral("/Logo.png"));
    window = std::make_unique<ContentView>();
    window->show();
    ASSERT_TRUE(testsupport::waitUntilReady(*window));
    // The window can be ready for Qt before xwininfo can report on it. Later size checks rely on
    // the server giving a valid answer.
    ASSERT_TRUE(waitUntil([&] { return serverSize(window->winId()).isValid(); }));
  }

  // Also runs when an assertion in SetUp failed, where the window may still be null and reset()
  // does nothing.
  void TearDown() override { window.reset(); }

  // Waits until the server has the window at the size the window manager settles on.
  QSize settledSize() {
    // Starts invalid, so the first reading cannot count as settled. Two readings in a row must
    // agree with each other and with Qt's size, for example 700x500 twice while the widget also
    // says 700x500. If that does not happen in time, the last reading is returned and the caller's
    // comparison shows it.
    QSize last;
    waitUntil([&] {
      const QSize now = serverSize(window->winId());
      const bool settled = now == last && now == window->size();
      last = now;
      return settled;
    });
    return last;
  }

  static inline std::unique_ptr<testsupport::WindowManager> windowManager;
  // Declared before the window, so the runtime folders are destroyed after it.
  testsupport::RuntimeSetupFixture runtime;
  std::unique_ptr<ContentView> window;
};

TEST_F(MainWindowOnDisplayTest, WindowCannotBeMadeSmallerThan700By500) {
  // WM_NORMAL_HINTS is the property in which a client tells the window manager its minimum size.
  // Checking it first separates a missing hint from a window manager that does not apply it.
  const Output hints = runOnDisplay(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                                            QStringLiteral("WM_NORMAL_HINTS")});
  EXPECT_TRUE(hints.text.contains(QStringLiteral("minimum size: 700 by 500"))) << hints.text.toStdString();

  // Asked from outside, as a user's resize reaches the window manager.
  const QString id = QString::number(window->winId());
  ASSERT_EQ(runOnDisplay(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), id, QStringLiteral("300"),
                                                     QStringLiteral("200")})
                .exitCode,
            0);
  // Both requested sides are below the limit, so 300 is raised to 700 and 200 to 500.
  EXPECT_EQ(settledSize(), QSize(700, 500));
  ASSERT_EQ(runOnDisplay(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), id, QStringLiteral("1000"),
                                                     QStringLiteral("760")})
                .exitCode,
            0);
  EXPECT_EQ(settledSize(), QSize(1000, 760)) << "larger sizes are the user's to choose";

  // Asked by the application's own window.
  window->windowHandle()->resize(320, 240);
  // Resizing the QWindow skips QWidget::resize(), which would itself clamp to the minimum. The
  // window was 1000x760 just before, so ending at 700x500 means it really shrank and stopped at
  // the limit.
  EXPECT_EQ(settledSize(), QSize(700, 500));
  EXPECT_GE(window->sidebar()->width(), 180);
  EXPECT_LE(window->sidebar()->width(), 200);
}

TEST_F(MainWindowOnDisplayTest, ScreenshotOfEachSidebarEntry) {
  const QString folder = QStringLiteral(OSKU_TEST_BINARY_DIR "/screenshots");
  QDir().mkpath(folder);
  window->resize(920, 680);
  // Only the wait matters here, not the size. The click positions below are screen coordinates and
  // would be wrong if the window were still changing.
  settledSize();
  // The row serves both as the index in the sidebar list and as the tab number expected after the
  // click.
  const struct {
    int row;
    const char* file;
  } entries[] = {{0, "main_window_launcher.png"}, {1, "main_window_settings.png"}, {2, "main_window_support.png"}};
  for (const auto& entry : entries) {
    // A real pointer click on the entry, through the X server.
    QListWidget* list = window->sidebar()->list();
    // visualItemRect() is in viewport coordinates, so the viewport does the mapping. Mapping
    // through the list itself would be off by its frame.
    const QPoint target = list->viewport()->mapToGlobal(list->visualItemRect(list->item(entry.row)).center());
    ASSERT_EQ(runOnDisplay(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(target.x()),
                                                       QString::number(target.y()), QStringLiteral("click"),
                                                       QStringLiteral("1")})
                  .exitCode,
              0);
    // selectedTab() is compared with a filled optional, so having no selection does not pass as
    // row 0.
    ASSERT_TRUE(waitUntil([&] { return window->selectedTab() == std::optional<int>(entry.row); }))
        << "the click selects entry " << entry.row;
    testsupport::pumpEvents(400ms);  // drawn and flushed to the server

    const QString path = folder + u'/' + QLatin1String(entry.file);
    // Removes the picture of an earlier run. Otherwise a capture that wrote nothing could pass on
    // the old file.
    QFile::remove(path);
    ASSERT_EQ(runOnDisplay(QStringLiteral("import"), {QStringLiteral("-window"), QString::number(window->winId()),
                                                      path})
                  .exitCode,
              0);
    const QImage shot(path);
    ASSERT_FALSE(shot.isNull()) << path.toStdString();
    // The capture must match the client area Qt reports, without the window manager's frame.
    EXPECT_EQ(shot.size(), window->size());
  }
}

}  // namespace
