/*
 * Launches the program under test in an environment built from this process's own, redirected to
 * the fixture's folders and the given X display.
 */
#include "support/OskuProcess.h"

namespace testsupport {

std::unique_ptr<QProcess> startOsku(const QString& displayName, const RuntimeSetupFixture& runtime,
                                    QProcess::ProcessChannelMode channels, const QProcessEnvironment& extra) {
  auto osku = std::make_unique<QProcess>();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), displayName);
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("OSKU_DEPLOYMENT"), runtime.scratch() + QStringLiteral("/deployment.ini"));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime.scratch() + QStringLiteral("/config"));
  environment.insert(QStringLiteral("TMPDIR"), runtime.temporaryFolder());
  // Inserted last, so a variable in extra wins over the ones set above.
  environment.insert(extra);
  osku->setProcessEnvironment(environment);
  osku->setProcessChannelMode(channels);
  // start() does not wait: the caller owns the process and must itself check that it came up.
  osku->start(QStringLiteral(OSKU_TEST_BINARY_DIR "/osku"), {});
  return osku;
}

}  // namespace testsupport
