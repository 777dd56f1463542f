// The session toolbar over a light desktop under openbox, without a
// compositing manager and with xcompmgr started and stopped while it is
// open: what the screen shows around the bar and its close control is the
// desktop, never the black of unblended transparent pixels.
#include "session/manager/RDPManager.h"
#include "ui/toolbar/PanelShapeFollower.h"
#include "ui/toolbar/RDPToolbarPanel.h"
#include "ui/toolbar/RDPToolbarWindowController.h"

#include "support/TestEnvironment.h"
#include "support/WindowManager.h"
#include "support/XcbScreenshots.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
using Controller = RDPToolbarWindowController;

const QColor kDesktop(0xE8, 0xEC, 0xF0);
const QString kShotFolder = QStringLiteral(OSKU_TEST_BINARY_DIR "/screenshots/");
const QStringList kShots{QStringLiteral("toolbar_openbox_no_compositor"), QStringLiteral("toolbar_openbox_xcompmgr"),
                         QStringLiteral("toolbar_openbox_compositor_stopped")};

// Starts this program again under Xvfb for the cases below, then checks what they saved.
TEST(ToolbarCompositingTest, TheDesktopShowsAroundTheToolbarWithAndWithoutACompositor) {
  if (testsupport::isXvfbChild()) GTEST_SKIP() << "runs in the parent program";
  for (const QString& name : kShots) QFile::remove(kShotFolder + name + ".png");
  ASSERT_EQ(testsupport::runCasesUnderXvfb(QStringLiteral("ToolbarOnOpenbox.*")), 0);
  for (const QString& name : kShots) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_FALSE(QImage(kShotFolder + name + ".png").isNull());
  }
}

class Compositor {
 public:
  Compositor() {
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start(QStringLiteral("xcompmgr"), {});
  }
  ~Compositor() { stop(); }
  bool started() { return process_.waitForStarted(); }
  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished();
    }
  }

 private:
  QProcess process_;
};

// A light wallpaper, set the way desktop backgrounds are: a pixmap as the
// root window's background, named by _XROOTPMAP_ID so that a compositor
// paints it too. The pixmap lives as long as this connection.
class LightWallpaper {
 public:
  LightWallpaper() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    const Window root = DefaultRootWindow(display_);
    const int screen = DefaultScreen(display_);
    const int width = DisplayWidth(display_, screen);
    const int height = DisplayHeight(display_, screen);
    pixmap_ = XCreatePixmap(display_, root, width, height, DefaultDepth(display_, screen));
    XGCValues values{};
    values.foreground = kDesktop.rgb() & 0xFFFFFF;  // a TrueColor visual of depth 24
    const GC gc = XCreateGC(display_, pixmap_, GCForeground, &values);
    XFillRectangle(display_, pixmap_, gc, 0, 0, width, height);
    XFreeGC(display_, gc);
    XSetWindowBackgroundPixmap(display_, root, pixmap_);
    XClearWindow(display_, root);
    const Atom property = XInternAtom(display_, "_XROOTPMAP_ID", False);
    XChangeProperty(display_, root, property, XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pixmap_), 1);
    XSync(display_, False);
  }
  ~LightWallpaper() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  LightWallpaper(const LightWallpaper&) = delete;
  LightWallpaper& operator=(const LightWallpaper&) = delete;

  bool isSet() const { return display_ != nullptr; }

 private:
  Display* display_;
  Pixmap pixmap_ = 0;
};

class ToolbarOnOpenbox : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::isXvfbChild()) GTEST_SKIP() << "runs under Xvfb only";
    windowManager_ = std::make_unique<testsupport::WindowManager>(qEnvironmentVariable("DISPLAY"));
    ASSERT_TRUE(windowManager_->isRunning());
    wallpaper_ = std::make_unique<LightWallpaper>();
    ASSERT_TRUE(wallpaper_->isSet());
    manager_ = RDPManager::create();
  }
  void TearDown() override {
    Controller::dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    manager_.reset();
    windowManager_.reset();
    wallpaper_.reset();
  }

  static RDPToolbarPanel* panel() { return Controller::shared() != nullptr ? Controller::shared()->window() : nullptr; }

  // How far around the panel's window the screenshots reach, within the screen.
  static constexpr int kAround = 16;

  // What the screen shows of the panel's window and around it, saved under
  // name, and where the window's top-left is in it.
  struct Shot {
    QImage image;
    QPoint panelAt;
  };
  static Shot shoot(const QString& name) {
    RDPToolbarPanel* shown = panel();
    // Let the window manager, the compositor and the X server catch up.
    testsupport::pumpEvents(800ms);
    const QRect window(shown->mapToGlobal(QPoint(0, 0)), shown->size());
    const QRect area =
        window.adjusted(-kAround, -kAround, kAround, kAround) & QGuiApplication::primaryScreen()->geometry();
    Shot shot{QGuiApplication::primaryScreen()
                  ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                  .toImage()
                  .convertToFormat(QImage::Format_RGB32),
              window.topLeft() - area.topLeft()};
    QDir().mkpath(kShotFolder);
    EXPECT_TRUE(shot.image.save(kShotFolder + name + ".png", "PNG")) << name.toStdString();
    return shot;
  }

  // The pixels outside what the panel paints (its margins, the corners of the
  // rounded bar, the desktop around the window) against the desktop colour:
  // the darkest of them, and how many are the desktop itself.
  struct Surroundings {
    int darkest = 255;
    int desktop = 0;
    int total = 0;
  };
  static Surroundings surroundings(const Shot& shot) {
    const QRegion painted = panel()->paintedRegion().translated(shot.panelAt);
    Surroundings seen;
    for (int y = 0; y < shot.image.height(); ++y) {
      for (int x = 0; x < shot.image.width(); ++x) {
        if (painted.contains(QPoint(x, y))) continue;
        const QColor pixel = shot.image.pixelColor(x, y);
        seen.darkest = std::min(seen.darkest, std::min({pixel.red(), pixel.green(), pixel.blue()}));
        if (pixel == kDesktop) ++seen.desktop;
        ++seen.total;
      }
    }
    return seen;
  }

  static bool waitForShape(bool shaped) {
    return testsupport::waitUntil([&] { return panel()->isShapedToContent() == shaped; },
                                  PanelShapeFollower::kCheckInterval * 4);
  }

  std::unique_ptr<testsupport::WindowManager> windowManager_;
  std::unique_ptr<LightWallpaper> wallpaper_;
  std::shared_ptr<RDPManager> manager_;
};

TEST_F(ToolbarOnOpenbox, ShapedWithoutACompositorAndWholeWhileOneRuns) {
  Controller::show(manager_);
  ASSERT_NE(panel(), nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel()));

  // No compositing manager: the window is cut to the bar and its close
  // control, and everything around them is the desktop.
  EXPECT_TRUE(panel()->isShapedToContent());
  const Surroundings bare = surroundings(shoot(kShots[0]));
  ASSERT_GT(bare.total, 0);
  EXPECT_EQ(bare.desktop, bare.total) << "darkest pixel around the panel: " << bare.darkest;

  // A compositor starts during the session: the whole window is left to it,
  // and it blends the margins (the bar's faint shadow included) with the desktop.
  Compositor compositor;
  ASSERT_TRUE(compositor.started());
  ASSERT_TRUE(waitForShape(false));
  const Surroundings blended = surroundings(shoot(kShots[1]));
  EXPECT_GT(blended.darkest, 150);
  EXPECT_GT(blended.desktop, blended.total / 2);

  // And stops again: the window is cut once more.
  compositor.stop();
  ASSERT_TRUE(waitForShape(true));
  const Surroundings again = surroundings(shoot(kShots[2]));
  EXPECT_EQ(again.desktop, again.total) << "darkest pixel around the panel: " << again.darkest;
}

}  // namespace
