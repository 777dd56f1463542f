#include "demo/DemoRun.h"

#include "demo/DemoDeployment.h"
#include "demo/DemoServers.h"
#include "demo/OskuChild.h"
#include "demo/OskuHome.h"
#include "demo/Progress.h"
#include "demo/StopSignals.h"
#include "support/PeerLock.h"
#include "support/TestEnvironment.h"
#include "support/XvfbServer.h"

#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace demo {

namespace {

bool takeScreenshot(const QString& display, const QString& path) {
  QProcess import;
  import.start(QStringLiteral("import"),
               {QStringLiteral("-display"), display, QStringLiteral("-window"), QStringLiteral("root"), path});
  return import.waitForFinished(30000) && import.exitStatus() == QProcess::NormalExit && import.exitCode() == 0;
}

// What the application needs beyond its own home: the deployment, trust in
// the demo's authority only for its TLS peers, and the private session bus.
QProcessEnvironment deploymentEnvironment(const DemoDeployment& deployment) {
  QProcessEnvironment extra;
  extra.insert(QStringLiteral("OSKU_DEPLOYMENT"), deployment.deploymentFile());
  extra.insert(QStringLiteral("SSL_CERT_FILE"), deployment.caCertificate());
  extra.insert(QStringLiteral("SSL_CERT_DIR"), deployment.caCertificate() + QStringLiteral(".no-such-folder"));
  extra.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
  return extra;
}

int runApplication(const DemoOptions& options, const DemoDeployment& deployment, StopSignals& stops) {
  std::unique_ptr<testsupport::XvfbServer> privateDisplay;
  QString display = qEnvironmentVariable("DISPLAY");
  const bool headless = display.isEmpty();
  if (headless) {
    privateDisplay = std::make_unique<testsupport::XvfbServer>();
    if (!privateDisplay->isRunning()) {
      say(QStringLiteral("no display, and Xvfb did not start: ") + privateDisplay->failure());
      return 1;
    }
    display = privateDisplay->displayName();
    say(QStringLiteral("no display: Osku runs on the private display %1").arg(display));
  }

  OskuHome home;
  if (!home.isValid()) {
    say(QStringLiteral("no temporary folder for Osku's home"));
    return 1;
  }
  if (headless && !options.signedOut) home.rememberDemoSignIn();

  OskuChild osku(options.program, home.environment(display, deploymentEnvironment(deployment)));
  if (StopSignals::received()) return 130;
  if (!osku.start()) {
    say(QStringLiteral("Osku did not start: ") + options.program);
    return 1;
  }
  say(QStringLiteral("Osku started (pid %1) on display %2; sign in with the user name \"%3\" and the password \"%4\"")
          .arg(osku.processId())
          .arg(display, kDemoUser, kDemoPassword));

  QEventLoop loop;
  int exitCode = 0;
  QObject::connect(&osku, &OskuChild::finished, &loop, [&](int code) {
    exitCode = code;
    say(QStringLiteral("Osku ended (exit code %1)").arg(code));
    loop.quit();
  });
  QObject::connect(&stops, &StopSignals::stopRequested, &loop, [&] {
    exitCode = 130;
    loop.quit();
  });
  bool pictured = false;
  QObject::connect(&osku, &OskuChild::serverListLoaded, &loop, [&] {
    if (!headless || pictured) return;
    pictured = true;
    QTimer::singleShot(2000, &loop, [&] {  // the window draws the list on its next turns
      if (takeScreenshot(display, options.screenshotPath)) {
        say(QStringLiteral("screenshot of the main window with the server list: ") + options.screenshotPath);
      } else {
        say(QStringLiteral("could not write the screenshot ") + options.screenshotPath);
      }
    });
  });
  if (StopSignals::received()) return 130;
  loop.exec();
  say(QStringLiteral("stopping the demo ..."));
  return exitCode;
}

}  // namespace

int runDemo(const DemoOptions& options) {
  StopSignals stops;
  // Nothing the demo writes to the secret service may reach the real user's:
  // until its private keyring is up, the demo and its peers reach no bus.
  const QTemporaryDir noBus;
  qputenv("DBUS_SESSION_BUS_ADDRESS", testsupport::unreachableSessionBus(noBus.path()));
  int exitCode = 1;
  {
    // Without a desktop display the application's own display server would
    // use display 10; test programs that use it wait for this lock. It comes
    // before the peers' ports, in the order every program takes them (PeerLock.h).
    testsupport::PeerLock displayLock(QStringLiteral("display-10"));
    DemoDeployment deployment;
    const QString failure = deployment.start(options.templatePath);
    if (failure.isEmpty()) {
      exitCode = runApplication(options, deployment, stops);
      say(deployment.webServicesCounts());
    } else {
      say(failure);
      exitCode = StopSignals::received() ? 130 : 1;
    }
  }
  say(QStringLiteral("demo stopped"));
  return exitCode;
}

}  // namespace demo
