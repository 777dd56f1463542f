#include "platform/threading/WriteBehind.h"

#include "platform/logging/Log.h"
#include "platform/secrets/SecretWrites.h"
#include "platform/threading/WriteAfterPause.h"

#include <QCoreApplication>

namespace platform::WriteBehind {

namespace {

void flushSettings() { settings().waitUntilWritten(); }

}  // namespace

WriteLane& settings() {
  static WriteLane lane;
  // Settings are written with Qt's own process-wide state, which goes when
  // the application object does: they are on disk by then.
  static const bool flushedWithTheApplication = [] {
    qAddPostRoutine(&flushSettings);
    return true;
  }();
  (void)flushedWithTheApplication;
  return lane;
}

void flush() {
  settings().waitUntilWritten();
  SecretWrites::waitUntilWritten();
}

SecretWrites::Unwritten finishBeforeQuit(std::chrono::milliseconds secretsLimit) {
  WriteAfterPause::writeAllNow();
  settings().waitUntilWritten();
  if (SecretWrites::waitUntilWritten(secretsLimit)) return {};
  const SecretWrites::Unwritten left = SecretWrites::unwritten();
  const Logger log("RDPConnection");
  if (!left.sent.isEmpty()) {
    // These went on the bus as they were given, so a service that answers
    // after the quit (once it is unlocked, say) may still make them: all that
    // is known is that it had not answered.
    log.error(QStringLiteral("At quit the secret service had not confirmed these password writes; it may still "
                             "make them when it answers: %1"),
              {LogArg::pub(left.sent.join(QStringLiteral(", ")))});
  }
  if (!left.unsent.isEmpty()) {
    // These (a removal whose search the service had not answered, say) end
    // with the process: the service never hears of them.
    log.error(QStringLiteral("At quit these password writes had not yet been sent to the secret service; it will "
                             "not make them: %1"),
              {LogArg::pub(left.unsent.join(QStringLiteral(", ")))});
  }
  return left;
}

}  // namespace platform::WriteBehind
