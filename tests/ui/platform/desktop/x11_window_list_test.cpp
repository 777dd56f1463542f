/*
 * Looks up a process's window through the X server's client list, using small probe windows on a
 * private Xvfb display. The suite starts one display and one sleeping child process, and the tests
 * share both. Each test makes windows marked with the child's process id, publishes a list of
 * window ids, and asks findWindow for the child's window with a predicate that says which ids are
 * ours. The display is passed through the OSKU_HOST_DISPLAY variable, so that must be set before a
 * lookup and put back after a test changes it.
 */
#include "platform/desktop/X11WindowList.h"

#include "support/X11ProbeWindow.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <memory>

namespace {

using platform::X11WindowList::WindowId;

// Xvfb runs no window manager, so the test keeps _NET_CLIENT_LIST itself. The
// windows are marked as belonging to a real child process, as the FreeRDP
// client's would be.
class X11WindowListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<testsupport::XvfbServer>();
    qputenv("OSKU_HOST_DISPLAY", server_->displayName().toUtf8());
    child_ = std::make_unique<QProcess>();
    child_->start("sleep", {"600"});
    // QProcess gives a process id of 0 until the program has started, and childWindow and childPid
    // need the real one. SetUp checks that it worked.
    child_->waitForStarted();
  }
  static void TearDownTestSuite() {
    // The child is killed and waited for before its QProcess is destroyed, and the variable is
    // cleared before the display it names goes away.
    child_->kill();
    child_->waitForFinished();
    child_.reset();
    qunsetenv("OSKU_HOST_DISPLAY");
    server_.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(server_->isRunning()) << server_->failure().toStdString();
    ASSERT_EQ(child_->state(), QProcess::Running);
  }

  // The caller owns the window, and it exists on the display only as long as the returned pointer
  // is kept.
  std::unique_ptr<testsupport::X11ProbeWindow> childWindow(int width) {
    auto window = std::make_unique<testsupport::X11ProbeWindow>(server_->displayName(), width, 200);
    window->setPid(static_cast<long>(child_->processId()));
    return window;
  }

  qint64 childPid() const { return child_->processId(); }

  static std::unique_ptr<testsupport::XvfbServer> server_;
  static std::unique_ptr<QProcess> child_;
};

std::unique_ptr<testsupport::XvfbServer> X11WindowListTest::server_;
std::unique_ptr<QProcess> X11WindowListTest::child_;

const auto kNoneIsOurs = [](WindowId) { return false; };

TEST_F(X11WindowListTest, ChildWindowIsReturnedOnlyWhenItIsOneOfOurs) {
  auto session = childWindow(800);
  session->publishClientList({session->window()});

  // The same window is looked up twice with only the predicate changed, so the differing results
  // come from the predicate and not from the window.
  EXPECT_EQ(platform::X11WindowList::findWindow(childPid(), kNoneIsOurs), std::nullopt);
  const WindowId id = session->window();
  EXPECT_EQ(platform::X11WindowList::findWindow(childPid(), [id](WindowId candidate) { return candidate == id; }),
            std::optional<WindowId>(id));
  // Here the predicate accepts every id, so only the process id, which is not the one on the
  // window, can rule the window out.
  EXPECT_EQ(platform::X11WindowList::findWindow(childPid() + 100000, [](WindowId) { return true; }), std::nullopt);
}

TEST_F(X11WindowListTest, SkipsNarrowHiddenAndSpecialWindowsAndStopsAtTheFirstMatch) {
  auto narrow = childWindow(300);  // not wider than 300
  auto hidden = childWindow(800);
  hidden->unmap();
  auto dialog = childWindow(800);
  dialog->setWindowType("_NET_WM_WINDOW_TYPE_DIALOG");
  auto normal = childWindow(640);
  normal->setWindowType("_NET_WM_WINDOW_TYPE_NORMAL");
  auto later = childWindow(900);
  const auto accept = [](WindowId) { return true; };

  // The list order is the search order. The 300-wide window, the unmapped one and the dialog are
  // passed over, and the 640-wide normal window is taken ahead of the 900-wide one.
  narrow->publishClientList({narrow->window(), hidden->window(), dialog->window(), normal->window(), later->window()});
  EXPECT_EQ(platform::X11WindowList::findWindow(childPid(), accept), std::optional<WindowId>(normal->window()));

  // The first qualifying window decides, even when a later one would be ours.
  const WindowId laterId = later->window();
  // The search reaches the 640-wide window first, the predicate refuses it, and the lookup ends
  // with nothing instead of going on to the 900-wide one.
  EXPECT_EQ(platform::X11WindowList::findWindow(childPid(), [laterId](WindowId id) { return id == laterId; }),
            std::nullopt);
}

TEST_F(X11WindowListTest, VanishedWindowsAndMissingListsGiveNothing) {
  WindowId gone = 0;
  {
    // The window is destroyed at the end of this block, after its id was published, so the lookup
    // has to cope with an id that no longer has a window behind it.
    auto window = childWindow(800);
    gone = window->window();
    window->publishClientList({gone});
  }
  EXPECT_EQ(platform::X11WindowList::findWindow(childPid(), [](WindowId) { return true; }), std::nullopt);

  // The variable is set once for the whole suite, so it is saved here and put back for tests that
  // run later in the same process.
  const QByteArray saved = qgetenv("OSKU_HOST_DISPLAY");
  qputenv("OSKU_HOST_DISPLAY", ":49999");
  EXPECT_EQ(platform::X11WindowList::findWindow(childPid(), [](WindowId) { return true; }), std::nullopt);
  qputenv("OSKU_HOST_DISPLAY", saved);
}

}  // namespace
