#include "support/XvfbServer.h"

#include "support/EventWait.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr int kStartsTried = 2;  // a start that fails is tried once more, on the next free display

bool displayInUse(int number) {
  return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
         QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number));
}

// The pipe on which the server says it takes clients: it writes its display
// number to the descriptor given with -displayfd once it is initialised. Its
// socket file exists well before that, so the file is no sign of readiness.
class ReadinessPipe {
 public:
  ReadinessPipe() {
    if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~ReadinessPipe() {
    closeWriteEnd();
    if (fds_[0] >= 0) ::close(fds_[0]);
  }
  ReadinessPipe(const ReadinessPipe&) = delete;
  ReadinessPipe& operator=(const ReadinessPipe&) = delete;

  bool isValid() const { return fds_[0] >= 0; }
  int writeEnd() const { return fds_[1]; }
  // The server's end stays open in the server only.
  void closeWriteEnd() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }

  // True once the server has written its number; false when every writer
  // has gone (the server exited) or the time is up.
  bool waitForReady(std::chrono::milliseconds timeout) const {
    const QDeadlineTimer deadline(timeout);
    QByteArray received;
    while (!deadline.hasExpired()) {
      pollfd readable{fds_[0], POLLIN, 0};
      const int polled = ::poll(&readable, 1, static_cast<int>(std::min<qint64>(deadline.remainingTime(), 100)));
      if (polled < 0 && errno != EINTR) return false;
      if (polled <= 0) continue;
      char buffer[32];
      const ssize_t count = ::read(fds_[0], buffer, sizeof buffer);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) return false;
      received.append(buffer, count);
      if (received.contains('\n')) return true;
    }
    return false;
  }

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace

XvfbServer::XvfbServer(const QStringList& extraArguments) {
  int starts = 0;
  for (int number = 50; number < 100 && starts < kStartsTried; ++number) {
    if (displayInUse(number)) continue;
    auto lock = std::make_unique<PeerLock>(QStringLiteral("display-%1").arg(number));
    if (displayInUse(number)) continue;  // another test program took it while we waited
    ++starts;
    if (start(number, std::move(lock), extraArguments) != Start::failed) return;
  }
  if (failure_.isEmpty()) failure_ = QStringLiteral("Xvfb: no free display from :50 to :99");
}

XvfbServer::Start XvfbServer::start(int number, std::unique_ptr<PeerLock> lock, const QStringList& extraArguments) {
  ReadinessPipe readiness;
  if (!readiness.isValid()) {
    failure_ = QStringLiteral("Xvfb: no pipe for its readiness");
    return Start::unavailable;
  }
  auto log = std::make_unique<PeerLog>(QStringLiteral("xvfb"));
  auto process = std::make_unique<QProcess>();
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(log->path());
  process->setStandardErrorFile(log->path(), QIODevice::Append);
  const int writeEnd = readiness.writeEnd();
  process->setChildProcessModifier([writeEnd] { ::fcntl(writeEnd, F_SETFD, 0); });
  // -noreset: by default the server resets itself whenever its last client
  // disconnects, and a client that connects during the reset is refused or
  // sees a screen of depth 0. Peers such as freerdp-shadow-cli open and close
  // a first connection before their real one, so they would hit that window.
  process->start(QStringLiteral("Xvfb"),
                 QStringList{QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"), QString::number(writeEnd),
                  QStringLiteral("-noreset"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")} +
                     extraArguments);
  readiness.closeWriteEnd();
  if (!process->waitForStarted()) {
    failure_ = QStringLiteral("Xvfb did not start: ") + process->errorString();
    return Start::unavailable;  // no Xvfb on this machine
  }
  lock->recordServer(process->processId());
  if (readiness.waitForReady(kEventWait) && process->state() == QProcess::Running) {
    number_ = number;
    lock_ = std::move(lock);
    log_ = std::move(log);
    process_ = std::move(process);
    failure_.clear();
    return Start::ready;
  }
  process->kill();
  process->waitForFinished();
  failure_ = peerFailure(QStringLiteral("Xvfb did not take clients on :%1").arg(number), *log);
  return Start::failed;
}

XvfbServer::~XvfbServer() {
  if (process_) {
    process_->terminate();
    if (!process_->waitForFinished(5000)) {
      process_->kill();
      process_->waitForFinished();
    }
  }
}

int XvfbServer::run(const QString& program, const QStringList& arguments) const {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), displayName());
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.start(program, arguments);
  if (!process.waitForFinished(kEventWaitMs)) {
    process.kill();
    process.waitForFinished();
    return -1;
  }
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

}  // namespace testsupport
