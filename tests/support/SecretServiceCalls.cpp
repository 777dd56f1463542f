/*
 * Runs dbus-monitor as a child process with one filter per watched call, and answers counts by
 * searching the text it has printed. The constructor returns early, leaving watching_ false, when
 * there is no bus address or the tool does not start. Output only ever accumulates in seen_, so
 * counts run from construction.
 */
#include "support/SecretServiceCalls.h"

#include "support/TestEnvironment.h"

#include <QStringList>

namespace testsupport {

using namespace std::chrono_literals;

SecretServiceCalls::SecretServiceCalls() {
  const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  if (address.isEmpty()) return;
  monitor_.setProgram(QStringLiteral("dbus-monitor"));
  monitor_.setArguments({QStringLiteral("--address"), address,
                         QStringLiteral("type='method_call',interface='org.freedesktop.Secret.Collection',"
                                        "member='CreateItem'"),
                         QStringLiteral("type='method_call',interface='org.freedesktop.Secret.Item',member='Delete'"),
                         QStringLiteral("type='method_call',interface='org.freedesktop.Secret.Service',member='Unlock'")});
  monitor_.setProcessChannelMode(QProcess::SeparateChannels);
  monitor_.start();
  if (!monitor_.waitForStarted()) return;
  // The monitor tells the bus's own name signals once the bus has made it one.
  watching_ = waitUntil(
      [this] {
        seen_ += monitor_.readAllStandardOutput();
        return seen_.contains("NameLost") || seen_.contains("NameAcquired");
      },
      10s);
}

SecretServiceCalls::~SecretServiceCalls() {
  monitor_.terminate();
  if (!monitor_.waitForFinished(3000)) {
    monitor_.kill();
    monitor_.waitForFinished();
  }
}

// Allows up to 50 ms for new output before counting, so a call the monitor reports later shows up
// only in a later count.
int SecretServiceCalls::count(const QByteArray& member) {
  monitor_.waitForReadyRead(50);
  seen_ += monitor_.readAllStandardOutput();
  return static_cast<int>(seen_.count(member));
}

}  // namespace testsupport
