/*
 * Checks which tools, display and environment the runtime picks from the files present, the stored
 * mode and the user's desktop. A sandbox stands in for the installed, bundled, system and home
 * folders, so a test adds files to it and then asks the runtime's functions. These take no
 * arguments and answer for the state at the time of the call, which lets one test add a file and
 * ask again. Most tests use the sandbox's default host table, whose system server is XQuartz;
 * others pass the Linux table. A derived fixture also sets variables of the test process, to tell
 * inherited values from computed ones.
 */
#include "runtime/OskuBundledRuntime.h"
#include "platform/settings/UserDefaults.h"
#include "support/RuntimeFixture.h"

#include <gtest/gtest.h>

namespace rt = OskuBundledRuntime;
using testsupport::RuntimeSandbox;

namespace {

// GoogleTest builds a new fixture object for each test, so every test starts with a box of its
// own.
class RuntimePathsTest : public ::testing::Test {
 protected:
  RuntimeSandbox box;
  // Takes a path without a leading slash, as it adds one itself; sys() is given paths that begin
  // with one.
  QString installed(const QString& relative) const { return box.installedRoot() + u'/' + relative; }
  QString sys(const char* path) const { return box.system(QString::fromLatin1(path)); }
};

TEST_F(RuntimePathsTest, StoredModeReadsExactlyBundledOrSystem) {
  struct Case {
    std::optional<QString> stored;
    rt::Mode expected;
  };
  // The match is exact, with no trimming and no folding of case. Anything but the one word for
  // system mode reads as bundled, so a damaged setting still gives a usable mode.
  const Case cases[] = {
      {std::nullopt, rt::Mode::bundled},
      {QStringLiteral("bundled"), rt::Mode::bundled},
      {QStringLiteral("system"), rt::Mode::system},
      {QStringLiteral("System"), rt::Mode::bundled},
      {QStringLiteral(""), rt::Mode::bundled},
      {QStringLiteral(" system"), rt::Mode::bundled},
  };
  for (const Case& c : cases) {
    if (c.stored) {
      box.setMode(*c.stored);
    } else {
      // Removes the key, so that no value stored before can decide the case where nothing is
      // stored.
      platform::UserDefaults::remove(QStringLiteral("osku_runtime_mode"));
    }
    EXPECT_EQ(rt::activeMode(), c.expected) << c.stored.value_or(QStringLiteral("<none>")).toStdString();
  }
}

// The session is drawn on a display of the user's own: the desktop's own
// display when that is a local X server, and always in system mode; the
// runtime's own server on display 10 for a forwarded desktop or none at all.
TEST(SessionDisplayTest, TheDesktopOrTheRuntimesOwnServer) {
  using Kind = rt::SessionDisplay::Kind;
  struct Case {
    const char* name;
    const char* mode;
    bool ownServerInstalled;
    QString desktop;
    // Decides whether a socket for the desktop's display is put in the box, which is what makes
    // that display count as local.
    bool desktopIsLocal;
    Kind kind;
    QString display;
    QString socket;  // relative to the system root; empty: none
    // True expects the desktop's own authority file, false the .Xauthority in the installed root.
    bool desktopAuthority;
  };
  // A host before the colon is the form ssh gives a forwarded display. It is reached over TCP, so
  // the rows that draw on it expect no socket path.
  const QString forwarded = QStringLiteral("localhost:12.0");
  // System mode takes the desktop's display whenever there is one, and bundled mode only when its
  // socket is here. Failing that, the runtime's own server is used if it is installed. Without
  // that server the desktop remains the answer even when it is forwarded or has no name, as the
  // last row shows.
  const Case cases[] = {
      {"bundled, local desktop", "bundled", true, QStringLiteral(":3"), true, Kind::desktop, QStringLiteral(":3"),
       QStringLiteral("/tmp/.X11-unix/X3"), true},
      {"bundled, screen of a local desktop", "bundled", true, QStringLiteral(":3.0"), true, Kind::desktop,
       QStringLiteral(":3.0"), QStringLiteral("/tmp/.X11-unix/X3"), true},
      {"bundled, desktop display without a socket here", "bundled", true, QStringLiteral(":3"), false,
       Kind::ownServer, QStringLiteral(":10"), QStringLiteral("/tmp/.X11-unix/X10"), false},
      {"bundled, forwarded desktop", "bundled", true, forwarded, false, Kind::ownServer, QStringLiteral(":10"),
       QStringLiteral("/tmp/.X11-unix/X10"), false},
      {"bundled, no display", "bundled", true, {}, false, Kind::ownServer, QStringLiteral(":10"),
       QStringLiteral("/tmp/.X11-unix/X10"), false},
      {"bundled without its own server", "bundled", false, forwarded, false, Kind::desktop, forwarded, {}, true},
      {"system, local desktop", "system", true, QStringLiteral(":3"), true, Kind::desktop, QStringLiteral(":3"),
       QStringLiteral("/tmp/.X11-unix/X3"), true},
      {"system, forwarded desktop", "system", true, forwarded, false, Kind::desktop, forwarded, {}, true},
      {"system, no display: read as bundled, never a guessed :0", "system", true, {}, false, Kind::ownServer,
       QStringLiteral(":10"), QStringLiteral("/tmp/.X11-unix/X10"), false},
      {"system, no display and no server of its own", "system", false, {}, false, Kind::desktop, {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RuntimeSandbox box(platform::HostFacts::linux());
    const QString installed = box.installedRoot();
    box.addExecutable(installed + QStringLiteral("/bin/xfreerdp"));
    if (c.ownServerInstalled) box.addExecutable(installed + QStringLiteral("/opt/X11/bin/Xquartz"));
    box.setMode(QString::fromLatin1(c.mode));
    // Without a desktop display there is no authority file either, so the last row expects an
    // empty authority path as well as an empty display name.
    const QString desktopAuthority = c.desktop.isEmpty() ? QString() : box.home() + QStringLiteral("/desktop-cookie");
    box.setDesktop(c.desktop, desktopAuthority);
    // Sockets are named by display and not by screen: the part before the dot turns :3.0 into :3,
    // whose socket is X3.
    if (c.desktopIsLocal) box.addLocalDisplaySocket(c.desktop.section(u'.', 0, 0));

    const rt::SessionDisplay session = rt::sessionDisplay();
    const QString authority = c.desktopAuthority ? desktopAuthority : installed + QStringLiteral("/.Xauthority");
    EXPECT_EQ(session.kind, c.kind);
    EXPECT_EQ(session.name, c.display);
    EXPECT_EQ(rt::display(), c.display);
    EXPECT_EQ(rt::xauthorityPath(), authority);
    EXPECT_EQ(rt::unixSocketPath(), c.socket.isEmpty() ? QString() : box.system(c.socket));
    // Every tool gets that display and authority, and no other.
    const QProcessEnvironment env = rt::runtimeEnvironment();
    // value() gives an empty string for a missing variable too, so only contains() shows that
    // DISPLAY is left out and not set to nothing.
    EXPECT_EQ(env.contains(QStringLiteral("DISPLAY")), !c.display.isEmpty());
    EXPECT_EQ(env.value(QStringLiteral("DISPLAY")), c.display);
    EXPECT_EQ(env.value(QStringLiteral("XAUTHORITY")), authority);
  }
}

TEST_F(RuntimePathsTest, SystemClientIsTheFirstExecutableCandidate) {
  EXPECT_FALSE(rt::systemFreeRDPPath().has_value());
  box.addExecutable(sys("/usr/bin/xfreerdp"));
  box.addFile(sys("/usr/local/bin/xfreerdp"));  // not executable: passed over
  EXPECT_EQ(rt::systemFreeRDPPath(), sys("/usr/bin/xfreerdp"));
  // Each client added from here on ranks above the one found before it, so the answer has to
  // change every time: /opt/homebrew, then /opt/local, then /usr/bin.
  box.addExecutable(sys("/opt/local/bin/xfreerdp"));
  EXPECT_EQ(rt::systemFreeRDPPath(), sys("/opt/local/bin/xfreerdp"));
  box.addExecutable(sys("/opt/homebrew/bin/xfreerdp"));
  EXPECT_EQ(rt::systemFreeRDPPath(), sys("/opt/homebrew/bin/xfreerdp"));
}

TEST_F(RuntimePathsTest, SystemDisplayServerNeedsTheApplicationFolderOrAnExecutableServer) {
  EXPECT_FALSE(rt::hasSystemXQuartz());
  box.addFile(sys("/opt/X11/bin/Xquartz"));
  EXPECT_FALSE(rt::hasSystemXQuartz()) << "a server without execute permission does not count";
  // The server file still lacks execute permission, so the folder alone turns the answer.
  box.addFolder(sys("/Applications/Utilities/XQuartz.app"));
  EXPECT_TRUE(rt::hasSystemXQuartz()) << "an empty application folder counts";
}

TEST_F(RuntimePathsTest, ReadinessInBothModes) {
  struct Case {
    const char* name;
    bool installedClient, installedServer, systemClient, systemServer;
    bool readyBundled, readySystem;
  };
  // Bundled mode needs the installed client but accepts either server; system mode accepts either
  // client but needs the system server. The installed client with the system server is therefore
  // ready in both modes, while a fully installed runtime is ready only in bundled mode.
  const Case cases[] = {
      {"nothing", false, false, false, false, false, false},
      {"installed client only", true, false, false, false, false, false},
      {"installed client and server", true, true, false, false, true, false},
      {"installed client, system server", true, false, false, true, true, true},
      {"system tools only", false, false, true, true, false, true},
      {"system client, no server", false, false, true, false, false, false},
  };
  for (const Case& c : cases) {
    // A new sandbox for each row keeps the tools of one row from counting in the next.
    RuntimeSandbox sandbox;
    if (c.installedClient) sandbox.addExecutable(sandbox.installedRoot() + QStringLiteral("/bin/xfreerdp"));
    if (c.installedServer) sandbox.addExecutable(sandbox.installedRoot() + QStringLiteral("/opt/X11/bin/Xquartz"));
    if (c.systemClient) sandbox.addExecutable(sandbox.system(QStringLiteral("/usr/bin/xfreerdp")));
    if (c.systemServer) sandbox.addExecutable(sandbox.system(QStringLiteral("/opt/X11/bin/Xquartz")));
    sandbox.setMode(QStringLiteral("bundled"));
    EXPECT_EQ(rt::isReady(), c.readyBundled) << c.name;
    sandbox.setMode(QStringLiteral("system"));
    EXPECT_EQ(rt::isReady(), c.readySystem) << c.name;
  }
}

TEST_F(RuntimePathsTest, ClientResolutionByMode) {
  // Nothing anywhere: the installed path all the same, which does not exist.
  box.setMode(QStringLiteral("system"));
  // Both functions return a path even when no client exists, so a result from them is no proof of
  // one; isReady() gives that answer.
  EXPECT_EQ(rt::resolvedFreeRDPPath(), installed(QStringLiteral("bin/xfreerdp")));
  EXPECT_EQ(rt::discoverFreeRDPPath(), installed(QStringLiteral("bin/xfreerdp")));
  EXPECT_FALSE(rt::isReady());

  box.addExecutable(sys("/usr/local/bin/xfreerdp"));
  EXPECT_EQ(rt::resolvedFreeRDPPath(), sys("/usr/local/bin/xfreerdp"));
  box.setMode(QStringLiteral("bundled"));
  EXPECT_EQ(rt::resolvedFreeRDPPath(), sys("/usr/local/bin/xfreerdp")) << "falls back to discovery";

  // With both clients present the two functions part. resolvedFreeRDPPath() follows the mode,
  // installed client for bundled and system client for system, while discoverFreeRDPPath() prefers
  // the installed one either way.
  box.addExecutable(installed(QStringLiteral("bin/xfreerdp")));
  EXPECT_EQ(rt::resolvedFreeRDPPath(), installed(QStringLiteral("bin/xfreerdp")));
  EXPECT_EQ(rt::discoverFreeRDPPath(), installed(QStringLiteral("bin/xfreerdp")));
  box.setMode(QStringLiteral("system"));
  EXPECT_EQ(rt::resolvedFreeRDPPath(), sys("/usr/local/bin/xfreerdp"));
  EXPECT_EQ(rt::discoverFreeRDPPath(), installed(QStringLiteral("bin/xfreerdp"))) << "independent of the mode";
}

TEST_F(RuntimePathsTest, XhostResolutionByMode) {
  box.addExecutable(installed(QStringLiteral("opt/X11/bin/xhost")));
  EXPECT_EQ(rt::resolvedXhostPath(), installed(QStringLiteral("opt/X11/bin/xhost")));
  // In each mode the better candidate is added second and must displace the first: bin before
  // opt/X11/bin when installed, /opt/X11 before /usr/X11 on the system.
  box.addExecutable(installed(QStringLiteral("bin/xhost")));
  EXPECT_EQ(rt::resolvedXhostPath(), installed(QStringLiteral("bin/xhost")));

  box.setMode(QStringLiteral("system"));
  EXPECT_FALSE(rt::resolvedXhostPath().has_value()) << "system mode never consults the installed runtime";
  box.addExecutable(sys("/usr/X11/bin/xhost"));
  EXPECT_EQ(rt::resolvedXhostPath(), sys("/usr/X11/bin/xhost"));
  box.addExecutable(sys("/opt/X11/bin/xhost"));
  EXPECT_EQ(rt::resolvedXhostPath(), sys("/opt/X11/bin/xhost"));
}

TEST_F(RuntimePathsTest, AllowedClientFoldersWithAndWithoutResources) {
  // The closing slash ends the folder name, so the prefix /usr/bin/ can't match a sibling such as
  // /usr/bin-old/. The order compared here is not the order of search, in which /opt/local comes
  // before /usr/bin.
  const QStringList expected = {installed(QStringLiteral("bin/")),
                                sys("/usr/local/bin/"),
                                sys("/opt/homebrew/bin/"),
                                sys("/usr/bin/"),
                                sys("/opt/local/bin/"),
                                box.home() + QStringLiteral("/.osku-homebrew/bin/"),
                                box.bundledRoot() + QStringLiteral("/bin/")};
  EXPECT_EQ(rt::allowedFreeRDPPathPrefixes(), expected);

  box.dropResources();
  EXPECT_FALSE(rt::bundledRoot().has_value());
  EXPECT_FALSE(rt::isBundledInApp());
  // The folder in the resources is the seventh and last entry, so without resources the first six
  // remain unchanged.
  EXPECT_EQ(rt::allowedFreeRDPPathPrefixes(), expected.mid(0, 6));
}

TEST_F(RuntimePathsTest, BundledInAppNeedsAnExecutableClientInResources) {
  EXPECT_FALSE(rt::isBundledInApp());
  box.addFile(box.bundledRoot() + QStringLiteral("/bin/xfreerdp"));
  EXPECT_FALSE(rt::isBundledInApp());
  // The same path again, now executable: the permission alone makes the client count.
  box.addExecutable(box.bundledRoot() + QStringLiteral("/bin/xfreerdp"));
  EXPECT_TRUE(rt::isBundledInApp());
}

// OpenSSL 3 keeps old algorithms such as MD4 and RC4 in its legacy provider, a module loaded from
// this folder. The folders are filled from the lowest rank to the highest, so each new file must
// take over: /usr/local, the home folder, the resources, then the installed runtime.
TEST_F(RuntimePathsTest, OpenSSLModulesNeedLegacyModule) {
  EXPECT_FALSE(rt::resolvedOpenSSLModulesPath().has_value());
  box.addFolder(installed(QStringLiteral("lib/ossl-modules")));
  box.addFile(sys("/usr/local/opt/openssl@3/lib/ossl-modules/legacy.dylib"));
  EXPECT_EQ(rt::resolvedOpenSSLModulesPath(), sys("/usr/local/opt/openssl@3/lib/ossl-modules"))
      << "an installed folder without legacy.dylib is passed over";
  box.addFile(box.home() + QStringLiteral("/.osku-homebrew/opt/openssl@3/lib/ossl-modules/legacy.dylib"));
  EXPECT_EQ(rt::resolvedOpenSSLModulesPath(), box.home() + QStringLiteral("/.osku-homebrew/opt/openssl@3/lib/ossl-modules"));
  box.addFile(box.bundledRoot() + QStringLiteral("/lib/ossl-modules/legacy.dylib"));
  EXPECT_EQ(rt::resolvedOpenSSLModulesPath(), box.bundledRoot() + QStringLiteral("/lib/ossl-modules"));
  box.addFile(installed(QStringLiteral("lib/ossl-modules/legacy.dylib")));
  EXPECT_EQ(rt::resolvedOpenSSLModulesPath(), installed(QStringLiteral("lib/ossl-modules")));
}

// Works on the real environment of the test process, from which the runtime's environment
// inherits. A test may therefore change or unset PATH, and TearDown() puts the old one back.
class RuntimeEnvironmentTest : public RuntimePathsTest {
 protected:
  void SetUp() override {
    oldPath_ = qgetenv("PATH");
    // A marker for the library path: a test that still finds it knows the value was inherited. The
    // next variable is one the runtime has no rule for and must hand on untouched.
    qputenv("DYLD_LIBRARY_PATH", "/inherited/lib");
    qputenv("OSKU_PASSES_THROUGH", "yes");
  }
  void TearDown() override {
    qputenv("PATH", oldPath_);
    qunsetenv("DYLD_LIBRARY_PATH");
    qunsetenv("OSKU_PASSES_THROUGH");
  }
  QByteArray oldPath_;
};

TEST_F(RuntimeEnvironmentTest, BundledWithOwnServer) {
  box.addExecutable(installed(QStringLiteral("bin/xfreerdp")));
  box.addExecutable(installed(QStringLiteral("opt/X11/bin/Xquartz")));
  box.addFolder(installed(QStringLiteral("opt/X11/lib")));
  box.addFolder(installed(QStringLiteral("lib")));
  const QProcessEnvironment env = rt::runtimeEnvironment();
  EXPECT_EQ(env.value(QStringLiteral("DISPLAY")), QStringLiteral(":10"));
  // With its own server the runtime also gets its own HOME, the installed root. On a desktop or
  // system display HOME stays the user's.
  EXPECT_EQ(env.value(QStringLiteral("HOME")), box.installedRoot());
  EXPECT_EQ(env.value(QStringLiteral("XAUTHORITY")), installed(QStringLiteral(".Xauthority")));
  // Nothing of the inherited PATH is kept in this mode. The runtime's own X11 tools come first,
  // and the system's X11 folder is listed although the box has no such folder, unlike in system
  // mode.
  EXPECT_EQ(env.value(QStringLiteral("PATH")),
            installed(QStringLiteral("opt/X11/bin")) + u':' + installed(QStringLiteral("bin")) + u':' +
                sys("/opt/X11/bin") + QStringLiteral(":/usr/bin:/bin"));
  // Only folders that exist are listed, which is why both were made above. They replace the
  // inherited value and are not put in front of it.
  const QString libraries = installed(QStringLiteral("opt/X11/lib")) + u':' + installed(QStringLiteral("lib"));
  EXPECT_EQ(env.value(QStringLiteral("DYLD_LIBRARY_PATH")), libraries);
  EXPECT_EQ(env.value(QStringLiteral("DYLD_FALLBACK_LIBRARY_PATH")), libraries);
  EXPECT_EQ(env.value(QStringLiteral("OSKU_PASSES_THROUGH")), QStringLiteral("yes"));
}

TEST_F(RuntimeEnvironmentTest, BundledWithoutOwnServerUsesTheDesktopDisplay) {
  box.addExecutable(installed(QStringLiteral("bin/xfreerdp")));
  box.addFolder(installed(QStringLiteral("lib")));
  // No socket is added for :4, yet the desktop is used, since no server of the runtime's own is
  // installed to take its place.
  box.setDesktop(QStringLiteral(":4"), box.home() + QStringLiteral("/.Xauthority"));
  const QProcessEnvironment env = rt::runtimeEnvironment();
  EXPECT_EQ(env.value(QStringLiteral("DISPLAY")), QStringLiteral(":4"));
  EXPECT_EQ(env.value(QStringLiteral("HOME")), box.home());
  EXPECT_EQ(env.value(QStringLiteral("XAUTHORITY")), box.home() + QStringLiteral("/.Xauthority"));
  EXPECT_EQ(env.value(QStringLiteral("DYLD_LIBRARY_PATH")), installed(QStringLiteral("lib")));
  EXPECT_EQ(env.value(QStringLiteral("DYLD_FALLBACK_LIBRARY_PATH")), installed(QStringLiteral("lib")));
}

TEST_F(RuntimeEnvironmentTest, BundledWithoutLibrariesKeepsInheritedLibraryPath) {
  const QProcessEnvironment env = rt::runtimeEnvironment();
  // With no library folder to name, the variable is left as inherited and not emptied.
  EXPECT_EQ(env.value(QStringLiteral("DYLD_LIBRARY_PATH")), QStringLiteral("/inherited/lib"));
  EXPECT_FALSE(env.contains(QStringLiteral("OPENSSL_MODULES")));
}

TEST_F(RuntimeEnvironmentTest, SystemModePathRules) {
  // The system server of this table (XQuartz) serves display 0, whatever the desktop.
  box.setMode(QStringLiteral("system"));
  // Display and cookie differ from what the system server uses, so a mix-up would show as :1 or as
  // the desktop's cookie.
  box.setDesktop(QStringLiteral(":1"), box.home() + QStringLiteral("/desktop-cookie"));
  qputenv("PATH", "/inherited/bin");
  QProcessEnvironment env = rt::runtimeEnvironment();
  EXPECT_EQ(rt::sessionDisplay().kind, rt::SessionDisplay::Kind::systemServer);
  EXPECT_EQ(rt::unixSocketPath(), sys("/tmp/.X11-unix/X0"));
  EXPECT_EQ(env.value(QStringLiteral("DISPLAY")), QStringLiteral(":0"));
  EXPECT_EQ(env.value(QStringLiteral("HOME")), box.home());
  EXPECT_EQ(env.value(QStringLiteral("XAUTHORITY")), box.home() + QStringLiteral("/.Xauthority"));
  EXPECT_EQ(env.value(QStringLiteral("PATH")), QStringLiteral("/inherited/bin")) << "no X11 folder: inherited";
  EXPECT_EQ(env.value(QStringLiteral("DYLD_LIBRARY_PATH")), QStringLiteral("/inherited/lib"));

  box.addFolder(sys("/opt/X11/bin"));
  // The environment is a value built at the call, not a live view, so it has to be fetched again
  // after each change.
  env = rt::runtimeEnvironment();
  EXPECT_EQ(env.value(QStringLiteral("PATH")), sys("/opt/X11/bin") + QStringLiteral(":/inherited/bin"));

  qunsetenv("PATH");
  env = rt::runtimeEnvironment();
  // An unset PATH is replaced by the basic folders. Joining an empty one would leave an empty last
  // entry, which POSIX reads as the current folder.
  EXPECT_EQ(env.value(QStringLiteral("PATH")), sys("/opt/X11/bin") + QStringLiteral(":/usr/bin:/bin"));
}

TEST_F(RuntimeEnvironmentTest, OpenSSLModulesSetInBothModes) {
  box.addFile(installed(QStringLiteral("lib/ossl-modules/legacy.dylib")));
  EXPECT_EQ(rt::runtimeEnvironment().value(QStringLiteral("OPENSSL_MODULES")), installed(QStringLiteral("lib/ossl-modules")));
  // The mode decides which client is used but not where the modules come from: the installed
  // folder serves system mode too.
  box.setMode(QStringLiteral("system"));
  EXPECT_EQ(rt::runtimeEnvironment().value(QStringLiteral("OPENSSL_MODULES")), installed(QStringLiteral("lib/ossl-modules")));
}

TEST(RuntimeLinuxFactsTest, MainPathsOnTheLinuxTable) {
  RuntimeSandbox box(platform::HostFacts::linux());
  box.setMode(QStringLiteral("system"));
  // The system mode here draws on the desktop's own display.
  box.setDesktop(QStringLiteral(":0"), box.home() + QStringLiteral("/.Xauthority"));
  EXPECT_FALSE(rt::hasSystemXQuartz());
  // On this table Xephyr is the program that counts as the system's display server, whatever the
  // function is called.
  box.addExecutable(box.system(QStringLiteral("/usr/bin/Xephyr")));
  EXPECT_TRUE(rt::hasSystemXQuartz());
  box.addExecutable(box.system(QStringLiteral("/usr/bin/xfreerdp")));
  box.addExecutable(box.system(QStringLiteral("/usr/bin/xhost")));
  EXPECT_TRUE(rt::isReady());
  EXPECT_EQ(rt::resolvedFreeRDPPath(), box.system(QStringLiteral("/usr/bin/xfreerdp")));
  EXPECT_EQ(rt::resolvedXhostPath(), box.system(QStringLiteral("/usr/bin/xhost")));
  // The socket follows from the desktop's display: :0 gives X0 in the socket folder.
  EXPECT_EQ(rt::unixSocketPath(), box.system(QStringLiteral("/tmp/.X11-unix/X0")));
}

TEST(HostFactsTest, LinuxTableNamesTheDebianTools) {
  const platform::HostFacts facts = platform::HostFacts::linux();
  // The table holds plain host paths, so no sandbox is needed. Other clients may stand beside this
  // one, whereas the xhost list must hold exactly one entry.
  EXPECT_TRUE(facts.systemClientCandidates.contains(QStringLiteral("/usr/bin/xfreerdp")));
  EXPECT_EQ(facts.systemXhostCandidates, QStringList{QStringLiteral("/usr/bin/xhost")});
  // Nothing is started in system mode: it uses the desktop's own display.
  EXPECT_TRUE(facts.systemDisplayServerProgram.isEmpty());
  // X servers name both files by display number: display 10 has the lock /tmp/.X10-lock and the
  // socket /tmp/.X11-unix/X10.
  EXPECT_EQ(facts.x11LockFolder, QStringLiteral("/tmp"));
  EXPECT_EQ(facts.x11SocketFolder, QStringLiteral("/tmp/.X11-unix"));
}

}  // namespace
