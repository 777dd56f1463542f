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

QStringList finishBeforeQuit(std::chrono::milliseconds secretsLimit) {
  WriteAfterPause::writeAllNow();
  settings().waitUntilWritten();
  if (SecretWrites::waitUntilWritten(secretsLimit)) return {};
  const QStringList unsaved = SecretWrites::unwritten();
  if (!unsaved.isEmpty()) {
    // Each write went on the bus as it was given, so a service that answers
    // after the quit (once it is unlocked, say) may still make it: all that
    // is known is that it had not answered.
    Logger("RDPConnection")
        .error(QStringLiteral("At quit the secret service had not confirmed these password writes; it may still "
                              "make them when it answers: %1"),
               {LogArg::pub(unsaved.join(QStringLiteral(", ")))});
  }
  return unsaved;
}

}  // namespace platform::WriteBehind
