#include "session/display/CommandKeyBlocker.h"

#include "platform/desktop/X11Connection.h"

#include "support/StdoutCapture.h"
#include "support/TestEnvironment.h"
#include "support/X11ProbeWindow.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <memory>

namespace {

const std::string kCreated = "[Osku] ✅ Event tap created successfully";
const std::string kBlockedQ = "[Osku] 🚫 Blocked Cmd+12";
const std::string kBlockedBare = "[Osku] 🚫 Blocked bare Command key press";

// One Xvfb for the whole program, named as the desktop display.
class CommandKeyGrabsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<testsupport::XvfbServer>();
    qputenv("OSKU_HOST_DISPLAY", server_->displayName().toUtf8());
  }
  static void TearDownTestSuite() {
    qunsetenv("OSKU_HOST_DISPLAY");
    server_.reset();
  }
  void SetUp() override { ASSERT_TRUE(server_->isRunning()) << server_->failure().toStdString(); }
  void TearDown() override { CommandKeyBlocker::shared().stop(); }

  static bool sawKey(testsupport::X11ProbeWindow& window, unsigned long keysym, bool pressed) {
    const auto& keys = window.keys();
    return std::any_of(keys.begin(), keys.end(),
                       [&](const auto& key) { return key.keysym == keysym && key.pressed == pressed; });
  }

  // Types Command-Q the way a user does (Q goes down and up while Super is
  // held), then a plain "a"; true once "a" is back up at the window. The X
  // server handles xdotool's keys in order, so a "q" that got through would
  // have come before it.
  static bool typeCommandQThenA(testsupport::X11ProbeWindow& window) {
    return server_->run("xdotool", {"keydown", "super", "keydown", "q", "keyup", "q", "keyup", "super", "key", "a"}) ==
               0 &&
           testsupport::waitUntil([&] { return sawKey(window, XK_a, false); });
  }

  // A client connection of another program; the server may still be
  // resetting after the previous case's last client left, so this waits.
  static std::unique_ptr<platform::X11Connection> otherClient() {
    std::unique_ptr<platform::X11Connection> connection;
    testsupport::waitUntil([&] { return (connection = platform::X11Connection::open(server_->displayName())) != nullptr; });
    return connection;
  }

  static std::unique_ptr<testsupport::XvfbServer> server_;
};

std::unique_ptr<testsupport::XvfbServer> CommandKeyGrabsTest::server_;

TEST_F(CommandKeyGrabsTest, SuperCombinationIsSwallowedWhilePlainKeysReachTheWindow) {
  testsupport::X11ProbeWindow window(server_->displayName());
  ASSERT_TRUE(window.isValid());
  window.focus();
  testsupport::StdoutCapture console;

  CommandKeyBlocker::shared().start();
  ASSERT_TRUE(CommandKeyBlocker::shared().isActive());
  ASSERT_TRUE(typeCommandQThenA(window));
  EXPECT_FALSE(sawKey(window, XK_q, true));
  EXPECT_FALSE(sawKey(window, XK_q, false));
  EXPECT_FALSE(sawKey(window, XK_Super_L, true));
  EXPECT_FALSE(sawKey(window, XK_Super_L, false));
  ASSERT_TRUE(testsupport::waitUntil([&] { return console.count(kBlockedBare) == 2 && console.count(kBlockedQ) == 2; }))
      << console.text();
  EXPECT_EQ(console.count(kCreated), 1);

  // Released grabs give the keys back to the window.
  CommandKeyBlocker::shared().stop();
  EXPECT_FALSE(CommandKeyBlocker::shared().isActive());
  ASSERT_EQ(server_->run("xdotool", {"key", "super+q"}), 0);
  EXPECT_TRUE(testsupport::waitUntil([&] { return sawKey(window, XK_q, true); }));
}

// A desktop shell keeps Super shortcuts of its own, which refuse an all-keys
// grab: every other key with Super is still blocked, and stopping gives back
// only our grabs.
TEST_F(CommandKeyGrabsTest, AShellsOwnSuperShortcutLeavesEveryOtherSuperKeyBlocked) {
  auto shell = otherClient();
  ASSERT_TRUE(shell);
  Display* display = shell->display();
  const KeyCode e = XKeysymToKeycode(display, XK_e);
  XGrabKey(display, e, Mod4Mask, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);

  testsupport::X11ProbeWindow window(server_->displayName());
  ASSERT_TRUE(window.isValid());
  window.focus();
  testsupport::StdoutCapture console;
  CommandKeyBlocker::shared().start();
  ASSERT_TRUE(CommandKeyBlocker::shared().isActive());
  // The key-by-key grabs land while the GUI thread goes on; the last key code
  // is grabbed last, so once another client is refused it, all are in place.
  int minKeyCode = 0;
  int maxKeyCode = 0;
  XDisplayKeycodes(display, &minKeyCode, &maxKeyCode);
  ASSERT_TRUE(testsupport::waitUntil([&] {
    platform::X11Connection::ErrorTrap trap(*shell);
    XGrabKey(display, maxKeyCode, Mod4Mask, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    if (trap.sync() > 0) return true;
    XUngrabKey(display, maxKeyCode, Mod4Mask, DefaultRootWindow(display));
    return false;
  }));
  ASSERT_TRUE(typeCommandQThenA(window));
  EXPECT_FALSE(sawKey(window, XK_q, true));
  ASSERT_TRUE(testsupport::waitUntil([&] { return console.count(kBlockedQ) == 2; })) << console.text();

  CommandKeyBlocker::shared().stop();
  ASSERT_EQ(server_->run("xdotool", {"key", "super+e", "key", "super+q"}), 0);
  EXPECT_TRUE(testsupport::waitUntil([&] { return sawKey(window, XK_q, true); }));
  EXPECT_FALSE(sawKey(window, XK_e, true)) << "the shell's shortcut is still the shell's";
}

TEST_F(CommandKeyGrabsTest, SecondStartAndStrayStopChangeNothing) {
  testsupport::StdoutCapture console;
  CommandKeyBlocker::shared().stop();  // never started
  EXPECT_FALSE(CommandKeyBlocker::shared().isActive());
  EXPECT_EQ(console.text(), "");

  CommandKeyBlocker::shared().start();
  CommandKeyBlocker::shared().start();
  EXPECT_TRUE(CommandKeyBlocker::shared().isActive());
  EXPECT_EQ(console.text(), kCreated + "\n");

  CommandKeyBlocker::shared().stop();
  CommandKeyBlocker::shared().stop();
  EXPECT_FALSE(CommandKeyBlocker::shared().isActive());

  // A start after a stop grabs afresh.
  CommandKeyBlocker::shared().start();
  EXPECT_TRUE(CommandKeyBlocker::shared().isActive());
  EXPECT_EQ(console.count(kCreated), 2);
}

TEST_F(CommandKeyGrabsTest, UnreachableDesktopDisplayLeavesTheSessionUnblockedQuietly) {
  const QByteArray saved = qgetenv("OSKU_HOST_DISPLAY");
  qputenv("OSKU_HOST_DISPLAY", ":49999");
  testsupport::StdoutCapture console;
  CommandKeyBlocker::shared().start();
  qputenv("OSKU_HOST_DISPLAY", saved);
  EXPECT_FALSE(CommandKeyBlocker::shared().isActive());
  EXPECT_EQ(console.text(), "");
}

TEST_F(CommandKeyGrabsTest, GrabsHeldByAnotherClientAreReportedAndLeaveItInactive) {
  // Another client owns every key with every modifier, so no grab of ours can succeed.
  auto holder = otherClient();
  ASSERT_TRUE(holder);
  XGrabKey(holder->display(), AnyKey, AnyModifier, DefaultRootWindow(holder->display()), False, GrabModeAsync,
           GrabModeAsync);
  XSync(holder->display(), False);

  testsupport::StdoutCapture console;
  CommandKeyBlocker::shared().start();
  EXPECT_FALSE(CommandKeyBlocker::shared().isActive());
  EXPECT_EQ(console.text(),
            "[Osku] ❌ Failed to create event tap. This means either:\n"
            "[Osku]    - Accessibility permission is missing, OR\n"
            "[Osku]    - Input Monitoring permission is missing (separate toggle, required for keyDown/keyUp on macOS "
            "10.15+)\n"
            "[Osku]    Check: System Settings → Privacy & Security → Accessibility AND Input Monitoring\n");

  // Once the other client lets go, the next start succeeds.
  holder.reset();
  CommandKeyBlocker::shared().start();
  EXPECT_TRUE(CommandKeyBlocker::shared().isActive());
}

}  // namespace
