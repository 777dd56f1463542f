// The session's display on a machine that other people use too. Another
// local user ("nobody") takes, one way at a time, the display Osku would
// serve: its abstract socket name, its socket file, its lock file (or the
// name the lock is written under while it is taken), or the names of files
// Osku used to make. Whatever they do, no connection of
// Osku's tools reaches them, and the session either runs on a display that
// Osku checked is the user's own or ends with the display-server error.
#include "runtime/DisplayOwnership.h"
#include "runtime/RuntimeSetup.h"
#include "runtime/RuntimeSetupSteps.h"
#include "session/display/DisplayGrants.h"

#include "platform/settings/UserDefaults.h"
#include "platform/time/Timeouts.h"
#include "support/CookieDesktop.h"
#include "support/PeerLock.h"
#include "support/ProgramRun.h"
#include "support/RuntimeSetupFixture.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace OskuBundledRuntime;
using testsupport::ProgramRun;
using testsupport::runProgram;

namespace {

// The grants a session asks for before its client starts, once they are in.
std::unique_ptr<DisplayGrants> grantedOnSessionDisplay() {
  bool inPlace = false;
  auto grants = std::make_unique<DisplayGrants>([&inPlace] { inPlace = true; });
  EXPECT_TRUE(testsupport::waitUntil([&inPlace] { return inPlace; }, std::chrono::seconds(60)));
  return grants;
}

const QString kSocketFolder = QStringLiteral("/tmp/.X11-unix");
const QString kDisplayTen = kSocketFolder + QStringLiteral("/X10");
const QString kLockBeingTaken = QStringLiteral("/tmp/.tX10-lock");
const QString kLockFile = QStringLiteral("/tmp/.X10-lock");
// How long a fixture waits for a fact (a peer ready, a claim let go) before
// it gives up: far beyond what any machine takes, however busy, since the
// waits end with the fact and only a broken peer runs into the limit.
constexpr int kFactLimitMs = 120000;
const QString kDisplayDidNotStart = QStringLiteral(
    "Connection tools are installed, but the display did not start. Quit Osku completely, reopen it, and run Setup "
    "again.");

QStringList asNobody(const QStringList& command) {
  return QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                     QStringLiteral("--clear-groups"), QStringLiteral("--inh-caps=-all")} +
         command;
}

bool entryExists(const QString& path) {
  struct stat status {};
  return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// Ends a process of nobody's that holds a claim and waits until it has ended
// and been collected; only then is the claim certainly let go for the next case.
void endAndCollect(QProcess& process, bool gently) {
  if (process.state() == QProcess::NotRunning) return;
  if (gently) {
    process.terminate();
  } else {
    process.kill();
  }
  if (process.waitForFinished(kFactLimitMs)) return;
  ADD_FAILURE() << "nobody's process " << process.processId() << " did not end";
  process.kill();
  process.waitForFinished(-1);
}

// Whether what a claim of nobody's held at `paths` went with it. A server that
// was killed leaves them, and they would turn the next case's display into one
// held by someone else: they go, and the case that left them fails instead.
void expectGone(const QStringList& paths) {
  for (const QString& path : paths) {
    if (!entryExists(path)) continue;
    ADD_FAILURE() << "nobody's claim left " << path.toStdString();
    QFile::remove(path);
  }
}

// A folder that nobody may read and write, holding a copy of the fake X
// server they run and the file it records connections in. It lies right in
// /tmp: the build folder and the test's own scratch folder need not be
// theirs to reach.
class NobodysFolder {
 public:
  NobodysFolder() : folder_(QStringLiteral("/tmp/osku-nobodys-XXXXXX")) {
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther |
                          QFileDevice::WriteOther;
    QFile::setPermissions(folder_.path(), everyone | QFileDevice::ExeOwner | QFileDevice::ExeOther);
    QFile::copy(QStringLiteral(OSKU_FAKE_X_SERVER), server());
    QFile record(this->record());
    if (record.open(QIODevice::WriteOnly)) record.setPermissions(everyone);
  }
  // Forgets what was recorded so far.
  void clear() const {
    QFile record(this->record());
    if (record.open(QIODevice::WriteOnly | QIODevice::Truncate)) record.close();
  }
  QString server() const { return folder_.filePath(QStringLiteral("fake_x_server")); }
  QString record() const { return folder_.filePath(QStringLiteral("connections")); }
  QString path() const { return folder_.path(); }
  // What reached nobody's listener: one line per connection.
  QString connections() const {
    QFile file(record());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

 private:
  QTemporaryDir folder_;
};

// One way of nobody's to take display 10, held while it lives.
class NobodysClaim {
 public:
  virtual ~NobodysClaim() = default;
  virtual bool isHeld() const = 0;
};

// nobody's fake X server on one of display 10's names, recording every connection.
class NobodysListener final : public NobodysClaim {
 public:
  NobodysListener(const NobodysFolder& folder, const QString& only) : only_(only) {
    process_.start(QStringLiteral("setpriv"),
                   asNobody({folder.server(), QStringLiteral(":10"), QStringLiteral("--sockets"), kSocketFolder,
                             QStringLiteral("--locks"), QStringLiteral("/tmp"), QStringLiteral("--only"), only,
                             QStringLiteral("--record"), folder.record()}));
    held_ = process_.waitForReadyRead(kFactLimitMs) && process_.readLine().trimmed() == "ready";
  }
  ~NobodysListener() override {
    // The server takes its lock and socket file away when asked to stop.
    endAndCollect(process_, true);
    if (only_ == QLatin1String("lock")) expectGone({kLockFile});
    if (only_ == QLatin1String("file")) expectGone({kDisplayTen});
  }
  bool isHeld() const override { return held_; }

  // Whether a client of display 10's `name` (as the listener holds it) is
  // seen in the record: the check that the record would show Osku's tools.
  static bool recordsAClient(const NobodysFolder& folder, const QString& only) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(kDisplayTen);
    const bool abstract = only == QLatin1String("abstract");
    std::copy(path.begin(), path.end(), address.sun_path + (abstract ? 1 : 0));
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
    const bool sent = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::write(fd, "probe", 5) == 5;
    const bool recorded =
        sent && testsupport::waitUntil([&] { return folder.connections().contains(QStringLiteral("70726f6265")); },
                                       std::chrono::milliseconds(kFactLimitMs));
    ::close(fd);
    folder.clear();
    return recorded;
  }

 private:
  QString only_;
  QProcess process_;
  bool held_ = false;
};

// Files of nobody's at the names Osku's display server once staged its link under.
class NobodysFiles final : public NobodysClaim {
 public:
  NobodysFiles() {
    const qint64 next = QCoreApplication::applicationPid() + 1;
    const QString script = QStringLiteral("for n in $(seq %1 %2); do : > %3/.osku-X10.$n; done")
                               .arg(next)
                               .arg(next + 2000)
                               .arg(kSocketFolder);
    held_ = runProgram(QStringLiteral("setpriv"), asNobody({QStringLiteral("/bin/sh"), QStringLiteral("-c"), script}),
                       QProcessEnvironment::systemEnvironment())
                .succeeded();
  }
  ~NobodysFiles() override {
    for (const QString& name : QDir(kSocketFolder).entryList({QStringLiteral(".osku-X10.*")}, QDir::Files | QDir::Hidden)) {
      QFile::remove(kSocketFolder + u'/' + name);
    }
  }
  bool isHeld() const override { return held_; }

 private:
  bool held_ = false;
};

// The lock an X server of nobody's writes while it takes display 10, under
// the name X servers use before they move it to /tmp/.X10-lock; held by a
// process of nobody's that the lock names.
class NobodysLockBeingTaken final : public NobodysClaim {
 public:
  NobodysLockBeingTaken() {
    process_.start(QStringLiteral("setpriv"),
                   asNobody({QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                             QStringLiteral("printf '%10d\\n' $$ > ") + kLockBeingTaken +
                                 QStringLiteral(" && echo ready && exec sleep 600")}));
    held_ = process_.waitForReadyRead(kFactLimitMs) && process_.readLine().trimmed() == "ready";
  }
  ~NobodysLockBeingTaken() override {
    endAndCollect(process_, false);
    QFile::remove(kLockBeingTaken);
  }
  bool isHeld() const override { return held_; }

 private:
  QProcess process_;
  bool held_ = false;
};

enum class Session { localDesktop, forwardedDesktop, noDisplay };

class SessionDisplayAmongOtherUsers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    lock_ = std::make_unique<testsupport::PeerLock>(QStringLiteral("display-10"));
    desktop_ = std::make_unique<testsupport::CookieDesktop>();
    forwarded_ = std::make_unique<testsupport::XvfbServer>(QStringList{QStringLiteral("-listen"), QStringLiteral("tcp")});
    resources_ = std::make_unique<QTemporaryDir>();
    bundled_ = runProgram(QStringLiteral("/bin/bash"),
                          {QStringLiteral(OSKU_TEST_SOURCE_DIR "/Extras/bundle_runtime.sh"),
                           resources_->filePath(QStringLiteral("OskuRuntime"))},
                          QProcessEnvironment::systemEnvironment())
                   .succeeded();
  }
  static void TearDownTestSuite() {
    forwarded_.reset();
    desktop_.reset();
    resources_.reset();
    lock_.reset();
  }

  void SetUp() override {
    if (::getpwnam("nobody") == nullptr || ::geteuid() != 0) GTEST_SKIP() << "needs root to act as the user nobody";
    ASSERT_TRUE(desktop_->isRunning()) << "the desktop (Xvfb with a cookie, openbox) did not come up";
    ASSERT_TRUE(forwarded_->isRunning()) << qPrintable(forwarded_->failure());
    ASSERT_TRUE(bundled_) << "Extras/bundle_runtime.sh failed";
    if (entryExists(kDisplayTen) || entryExists(kLockFile) || entryExists(kLockBeingTaken)) {
      GTEST_SKIP() << "display :10 is held by something outside this test";
    }
    environment_.set("OSKU_RESOURCES_DIR", resources_->path());
  }

  void TearDown() override {
    stopOurServer();
    platform::Timeouts::clearOverridesForTests();
  }

  static void stopOurServer() {
    if (const auto server = xServerProcessId()) testsupport::stopProcess(*server);
  }

  void use(Session session) {
    switch (session) {
      case Session::localDesktop:
        testsupport::useHostDisplay(environment_, desktop_->displayName(), desktop_->authorityFile());
        break;
      case Session::forwardedDesktop:
        // A desktop reached over TCP, as ssh forwarding offers one.
        testsupport::useHostDisplay(environment_, QStringLiteral("localhost") + forwarded_->displayName(),
                                    QStringLiteral("/nonexistent"));
        break;
      case Session::noDisplay:
        testsupport::useHostDisplay(environment_, {}, {});
        break;
    }
  }

  // Whether a program of nobody's opens the session's display with the
  // tools' environment (whose cookie file is not theirs to read).
  static bool nobodyOpensTheSessionDisplay() {
    QProcessEnvironment environment = runtimeEnvironment();
    environment.insert(QStringLiteral("HOME"), QStringLiteral("/nonexistent"));
    return runProgram(QStringLiteral("setpriv"), asNobody({QStringLiteral("xprop"), QStringLiteral("-root")}),
                      environment)
        .succeeded();
  }

  static inline std::unique_ptr<testsupport::PeerLock> lock_;
  static inline std::unique_ptr<testsupport::CookieDesktop> desktop_;
  static inline std::unique_ptr<testsupport::XvfbServer> forwarded_;
  static inline std::unique_ptr<QTemporaryDir> resources_;
  static inline bool bundled_ = false;
  testsupport::IsolatedHome home_;
  testsupport::ScopedEnvironment environment_;
};

TEST_F(SessionDisplayAmongOtherUsers, NothingOfOskusReachesAnotherUserWhoTakesTheDisplay) {
  struct Claim {
    const char* name;
    std::function<std::unique_ptr<NobodysClaim>(const NobodysFolder&)> take;
    bool leavesDisplayTenFree;  // whether Osku's own server can still serve display 10
    QString socketName;         // the name nobody listens on, if any
  };
  const Claim claims[] = {
      {"nobody binds the abstract name",
       [](const NobodysFolder& folder) { return std::make_unique<NobodysListener>(folder, QStringLiteral("abstract")); },
       false, QStringLiteral("abstract")},
      {"nobody owns the socket file",
       [](const NobodysFolder& folder) { return std::make_unique<NobodysListener>(folder, QStringLiteral("file")); },
       false, QStringLiteral("file")},
      {"nobody holds the lock file",
       [](const NobodysFolder& folder) { return std::make_unique<NobodysListener>(folder, QStringLiteral("lock")); },
       false, {}},
      {"nobody is taking the lock file",
       [](const NobodysFolder&) { return std::make_unique<NobodysLockBeingTaken>(); }, false, {}},
      {"nobody places files at Osku's old staging names",
       [](const NobodysFolder&) { return std::make_unique<NobodysFiles>(); }, true, {}},
  };
  struct Kind {
    const char* name;
    Session session;
  };
  const Kind kinds[] = {{"local desktop", Session::localDesktop},
                        {"forwarded desktop", Session::forwardedDesktop},
                        {"no display", Session::noDisplay}};

  for (const Kind& kind : kinds) {
    for (const Claim& claim : claims) {
      SCOPED_TRACE(std::string(kind.name) + ", " + claim.name);
      const NobodysFolder folder;
      const std::unique_ptr<NobodysClaim> taken = claim.take(folder);
      ASSERT_TRUE(taken->isHeld());
      if (!claim.socketName.isEmpty()) {
        ASSERT_TRUE(NobodysListener::recordsAClient(folder, claim.socketName)) << "nobody's record shows no client";
      }
      testsupport::IsolatedHome home;
      use(kind.session);

      const SetupResult result = performSetup();
      std::unique_ptr<DisplayGrants> grants;
      if (std::holds_alternative<SetupSuccess>(result)) {
        // A session's tools: the grants, and a client of the display.
        grants = grantedOnSessionDisplay();
        EXPECT_TRUE(runProgram(QStringLiteral("xprop"), {QStringLiteral("-root")}, runtimeEnvironment()).succeeded());
        grants.reset();
      }
      EXPECT_EQ(folder.connections(), QString()) << "a connection reached nobody's socket";

      if (kind.session == Session::localDesktop) {
        // The desktop's own display, with the user's own cookie; nothing at display 10.
        ASSERT_TRUE(std::holds_alternative<SetupSuccess>(result)) << std::get<SetupFailure>(result).text.toStdString();
        EXPECT_EQ(std::get<SetupSuccess>(result).mode, Mode::bundled);
        EXPECT_EQ(runtimeEnvironment().value(QStringLiteral("DISPLAY")), desktop_->displayName());
        EXPECT_EQ(runtimeEnvironment().value(QStringLiteral("XAUTHORITY")), desktop_->authorityFile());
        EXPECT_TRUE(runProgram(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")},
                               runtimeEnvironment())
                        .succeeded())
            << "the session display is the desktop, where openbox runs";
        struct stat status {};
        const bool oursAtTen = ::lstat(QFile::encodeName(kDisplayTen).constData(), &status) == 0 && status.st_uid == ::geteuid();
        EXPECT_FALSE(oursAtTen) << "Osku made something at display 10";
      } else if (claim.leavesDisplayTenFree) {
        // Osku's own server, verified to hold display 10, that nobody cannot open.
        ASSERT_TRUE(std::holds_alternative<SetupSuccess>(result)) << std::get<SetupFailure>(result).text.toStdString();
        EXPECT_EQ(std::get<SetupSuccess>(result).mode, Mode::bundled);
        const auto server = xServerProcessId();
        ASSERT_TRUE(server.has_value());
        EXPECT_TRUE(serverHoldsDisplay(kBundledDisplayNumber, *server));
        EXPECT_FALSE(nobodyOpensTheSessionDisplay()) << "nobody opened Osku's own server";
      } else {
        // The documented failure, and no fallback to any other display.
        ASSERT_TRUE(std::holds_alternative<SetupFailure>(result));
        EXPECT_TRUE(std::get<SetupFailure>(result).text.startsWith(kDisplayDidNotStart))
            << std::get<SetupFailure>(result).text.toStdString();
        EXPECT_FALSE(startXServer());
        EXPECT_EQ(platform::UserDefaults::stringValue(QLatin1String(kRuntimeModeKey)), QStringLiteral("bundled"));
      }
      stopOurServer();
    }
  }
}

TEST_F(SessionDisplayAmongOtherUsers, OskusOwnServersAdmitOnlyTheirCookieEvenWithTheSessionsGrants) {
  for (const Session session : {Session::forwardedDesktop, Session::noDisplay}) {
    SCOPED_TRACE(session == Session::noDisplay ? "Xvfb" : "Xephyr");
    use(session);
    const SetupResult result = performSetup();
    ASSERT_TRUE(std::holds_alternative<SetupSuccess>(result)) << std::get<SetupFailure>(result).text.toStdString();
    // The cookie file is fresh, random and the user's alone.
    EXPECT_EQ(QFile::permissions(xauthorityPath()) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    EXPECT_FALSE(runProgram(QStringLiteral("xauth"), {QStringLiteral("-f"), xauthorityPath(), QStringLiteral("list"), QStringLiteral(":10")},
                            QProcessEnvironment::systemEnvironment())
                     .output.isEmpty());

    const std::unique_ptr<DisplayGrants> grants = grantedOnSessionDisplay();
    EXPECT_FALSE(nobodyOpensTheSessionDisplay());
    // Without the cookie even this user is refused: the server is not open to all.
    QProcessEnvironment noCookie = runtimeEnvironment();
    noCookie.insert(QStringLiteral("XAUTHORITY"), QStringLiteral("/nonexistent"));
    const ProgramRun refused = runProgram(QStringLiteral("setpriv"), asNobody({QStringLiteral("xprop"), QStringLiteral("-root")}), noCookie);
    EXPECT_TRUE(refused.errors.contains("unable to open display")) << refused.errors.toStdString();
    stopOurServer();
  }
}

TEST_F(SessionDisplayAmongOtherUsers, TheDesktopIsLeftAsItWasOnADesktopThatListensOnTcp) {
  const testsupport::CookieDesktop tcpDesktop({QStringLiteral("-listen"), QStringLiteral("tcp")});
  ASSERT_TRUE(tcpDesktop.isRunning());
  testsupport::useHostDisplay(environment_, tcpDesktop.displayName(), tcpDesktop.authorityFile());
  const auto accessList = [&] {
    return runProgram(QStringLiteral("xhost"), {}, tcpDesktop.environment()).output;
  };
  const QByteArray before = accessList();
  ASSERT_FALSE(before.isEmpty());

  const SetupResult result = performSetup();
  ASSERT_TRUE(std::holds_alternative<SetupSuccess>(result)) << std::get<SetupFailure>(result).text.toStdString();
  const std::unique_ptr<DisplayGrants> grants = grantedOnSessionDisplay();
  EXPECT_EQ(accessList(), before) << "a grant was made on the user's own desktop";
  // Nobody still cannot open the desktop, over its socket or over TCP.
  for (const QString& display : {tcpDesktop.displayName(), QStringLiteral("localhost") + tcpDesktop.displayName()}) {
    SCOPED_TRACE(display.toStdString());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("XAUTHORITY"), QStringLiteral("/nonexistent"));
    EXPECT_FALSE(runProgram(QStringLiteral("setpriv"), asNobody({QStringLiteral("xprop"), QStringLiteral("-root")}), environment)
                     .succeeded());
  }
  EXPECT_FALSE(entryExists(kDisplayTen));
}

// Another user takes display 10's abstract name in the moment between Osku's
// check and its server's start (the server script takes it, as nobody, just
// before it becomes the server), and holds it past the wait for the server.
TEST_F(SessionDisplayAmongOtherUsers, ADisplayTakenDuringTheStartLeavesNothingOfOursAndIsServedOnceLetGo) {
  use(Session::noDisplay);
  platform::Timeouts::overrideForTests("setup.bundledDisplaySocket", std::chrono::seconds(3));
  ASSERT_FALSE(installFromBundle().has_value());
  const NobodysFolder folder;
  const QString server = installedRoot() + QStringLiteral("/opt/X11/bin/Xquartz");
  const QString realServer = server + QStringLiteral(".real");
  const QString squatter = folder.path() + QStringLiteral("/squatter");
  ASSERT_TRUE(QFile::rename(server, realServer));
  const QString squat = (QStringList{QStringLiteral("setsid"), QStringLiteral("setpriv")} +
                         asNobody({folder.server(), QStringLiteral(":10"), QStringLiteral("--sockets"),
                                              kSocketFolder, QStringLiteral("--locks"), QStringLiteral("/tmp"),
                                              QStringLiteral("--only"), QStringLiteral("abstract"),
                                              QStringLiteral("--record"), folder.record()}))
                            .join(u' ');
  testsupport::writeFile(server,
                         QStringLiteral("#!/bin/bash\n"
                                        "%1 > '%2.out' &\n"
                                        "echo $! > '%2'\n"
                                        "for _ in $(seq %4); do grep -q ready '%2.out' && break; sleep 0.05; done\n"
                                        "exec '%3' \"$@\"\n")
                             .arg(squat, squatter, realServer, QString::number(kFactLimitMs / 50))
                             .toUtf8(),
                         true);

  EXPECT_FALSE(startXServer());
  const qint64 squatterId = testsupport::readFile(squatter).trimmed().toLongLong();
  ASSERT_TRUE(testsupport::isProcessAlive(squatterId)) << "nobody did not take the abstract name";
  EXPECT_EQ(xServerProcessId(), std::nullopt);
  struct stat lock {};
  const bool ourLock = ::lstat(QFile::encodeName(kLockFile).constData(), &lock) == 0 && lock.st_uid == ::geteuid();
  EXPECT_FALSE(ourLock) << "a lock file of ours is left at display 10";
  EXPECT_NE(platform::UserDefaults::stringValue(QLatin1String(kRuntimeModeKey)), QStringLiteral("system"));
  EXPECT_EQ(folder.connections(), QString()) << "a connection reached nobody's socket";

  // nobody lets go: the next start serves display 10, given the usual time to
  // come up (the short one above only spared the wait for a start that fails).
  testsupport::stopProcess(squatterId);
  platform::Timeouts::clearOverridesForTests();
  ASSERT_TRUE(QFile::remove(server));
  ASSERT_TRUE(QFile::rename(realServer, server));
  EXPECT_TRUE(startXServer());
  const auto ours = xServerProcessId();
  ASSERT_TRUE(ours.has_value());
  EXPECT_TRUE(serverHoldsDisplay(kBundledDisplayNumber, *ours));
}

}  // namespace
