#include "support/TestEnvironment.h"

#include "platform/settings/UserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace testsupport {

namespace {

const QString kScratchPrefix = QStringLiteral("osku-test-");
const QString kOwnerLock = QStringLiteral(".owner-lock");

// The folder of one test program run. Every other temporary folder of the
// program (its peers' data, keys and fake tools' records) is made inside it,
// since TMPDIR points there. It goes when the program exits by any normal
// path, a failed case included; a program that dies leaves it locked by
// nobody, and the next test program to start removes it.
class ScratchFolder {
 public:
  explicit ScratchFolder(const QString& parent) : folder_(parent + u'/' + kScratchPrefix + QStringLiteral("XXXXXX")) {
    if (!folder_.isValid()) return;
    // Locked under another name and then renamed, so that no sweeper ever
    // sees the lock file unlocked while this program runs.
    const QString claiming = folder_.filePath(kOwnerLock + QStringLiteral(".new"));
    lockFd_ = ::open(QFile::encodeName(claiming).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ >= 0 && ::flock(lockFd_, LOCK_EX) == 0) QFile::rename(claiming, folder_.filePath(kOwnerLock));
  }
  ~ScratchFolder() {
    folder_.remove();
    if (lockFd_ >= 0) ::close(lockFd_);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  QString path() const { return folder_.path(); }

 private:
  QTemporaryDir folder_;
  int lockFd_ = -1;
};

// Removes the scratch folders of test programs that ended without removing
// them: a folder whose owner lock nobody holds any more.
void removeAbandonedScratchFolders(const QString& parent) {
  const QStringList names = QDir(parent).entryList({kScratchPrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    const QString folder = parent + u'/' + name;
    const QByteArray lockPath = QFile::encodeName(folder + u'/' + kOwnerLock);
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;  // not one of ours, or its owner is still starting
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) QDir(folder).removeRecursively();
    ::close(fd);
  }
}

std::unique_ptr<ScratchFolder>& scratch() {
  static std::unique_ptr<ScratchFolder> folder;  // removed at exit, after main has returned
  return folder;
}

constexpr const char* kSessionBusVariable = "DBUS_SESSION_BUS_ADDRESS";

// Fails the test during which the session bus address went missing, and puts
// the unreachable one back so the cases after it run safely.
class SessionBusAddressCheck : public ::testing::EmptyTestEventListener {
 public:
  explicit SessionBusAddressCheck(QByteArray address) : address_(std::move(address)) {}

  void OnTestStart(const ::testing::TestInfo&) override { check("before it started"); }
  void OnTestEnd(const ::testing::TestInfo&) override { check("when it ended"); }

 private:
  void check(const char* when) const {
    if (!qEnvironmentVariableIsEmpty(kSessionBusVariable)) return;
    ADD_FAILURE() << kSessionBusVariable << " was unset " << when
                  << ": libdbus in this program or its children would fork to start a session bus";
    qputenv(kSessionBusVariable, address_);
  }

  QByteArray address_;
};

}  // namespace

void prepareProcessEnvironment() {
  if (scratch()) return;
  const QString parent = QDir::tempPath();
  removeAbandonedScratchFolders(parent);
  scratch() = std::make_unique<ScratchFolder>(parent);
  const QString root = scratch()->path();
  QDir().mkpath(root + QStringLiteral("/home/.local/share"));
  QDir().mkpath(root + QStringLiteral("/config"));
  QDir().mkpath(root + QStringLiteral("/tmp"));
  qputenv("TMPDIR", QFile::encodeName(root + QStringLiteral("/tmp")));
  qputenv("HOME", QFile::encodeName(root + QStringLiteral("/home")));
  qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/home/.local/share")));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
  // No secret service unless a test starts one: the address answers at once
  // that nothing is there.
  const QByteArray noBus = unreachableSessionBus(root);
  qputenv(kSessionBusVariable, noBus);
  ::testing::UnitTest::GetInstance()->listeners().Append(new SessionBusAddressCheck(noBus));  // gtest owns it
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root));
  platform::UserDefaults::useFolderForTests(root + QStringLiteral("/config"));
}

QString processScratchFolder() { return scratch() ? scratch()->path() : QString(); }

QByteArray unreachableSessionBus(const QString& folder) {
  return "unix:path=" + QFile::encodeName(folder + QStringLiteral("/no-session-bus"));
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  QDeadlineTimer deadline(timeout);
  while (!done()) {
    if (deadline.hasExpired()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

void pumpEvents(std::chrono::milliseconds duration) {
  QDeadlineTimer deadline(duration);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
}

IsolatedHome::IsolatedHome()
    : folder_(QDir::tempPath() + QStringLiteral("/osku-home-XXXXXX")),
      oldHome_(qgetenv("HOME")),
      oldDataHome_(qgetenv("XDG_DATA_HOME")) {
  QDir().mkpath(applicationSupport());
  qputenv("HOME", QFile::encodeName(folder_.path()));
  qputenv("XDG_DATA_HOME", QFile::encodeName(applicationSupport()));
  QDir().mkpath(folder_.path() + QStringLiteral("/config"));
  platform::UserDefaults::useFolderForTests(folder_.path() + QStringLiteral("/config"));
}

IsolatedHome::~IsolatedHome() {
  qputenv("HOME", oldHome_);
  qputenv("XDG_DATA_HOME", oldDataHome_);
  platform::UserDefaults::useFolderForTests(processScratchFolder() + QStringLiteral("/config"));
}

QString IsolatedHome::applicationSupport() const {
  return folder_.path() + QStringLiteral("/.local/share");
}

void writeFile(const QString& path, const QByteArray& content, bool executable) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  file.write(content);
  file.close();
  QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
  if (executable) permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
  file.setPermissions(permissions);
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace testsupport

namespace testsupport {

ScopedEnvironment::~ScopedEnvironment() {
  // Last set first, so a variable set twice ends as it was before the first.
  for (auto entry = saved_.rbegin(); entry != saved_.rend(); ++entry) {
    if (entry->second) {
      qputenv(entry->first.constData(), *entry->second);
    } else {
      qunsetenv(entry->first.constData());
    }
  }
}

void ScopedEnvironment::set(const char* name, const QString& value) {
  saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
  if (value.isEmpty()) {
    qunsetenv(name);
  } else {
    qputenv(name, QFile::encodeName(value));
  }
}

void useHostDisplay(ScopedEnvironment& environment, const QString& display, const QString& authority) {
  environment.set("OSKU_HOST_DISPLAY", display);
  environment.set("OSKU_HOST_XAUTHORITY", authority);
}

bool makeSocketFile(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray native = QFile::encodeName(path);
  if (static_cast<size_t>(native.size()) >= sizeof(address.sun_path)) {
    ::close(fd);
    return false;
  }
  std::copy(native.begin(), native.end(), address.sun_path);
  const bool made = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return made;
}

}  // namespace testsupport
