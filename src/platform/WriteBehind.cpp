#include "platform/WriteBehind.h"

#include "platform/Log.h"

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

WriteLane& secrets() {
  static WriteLane lane;
  return lane;
}

void flush() {
  settings().waitUntilWritten();
  secrets().waitUntilWritten();
}

QStringList finishBeforeQuit(std::chrono::milliseconds secretsLimit) {
  settings().waitUntilWritten();
  if (secrets().waitUntilWritten(secretsLimit)) return {};
  const QStringList unsaved = secrets().unwritten();
  if (!unsaved.isEmpty()) {
    Logger("RDPConnection").error(QStringLiteral("Quitting without saving these passwords, the secret service did not answer: %1"),
                             {LogArg::pub(unsaved.join(QStringLiteral(", ")))});
  }
  return unsaved;
}

}  // namespace platform::WriteBehind
