// One start of Osku's session manager for web_start_bench: the deployment
// (OSKU_DEPLOYMENT) and the trusted authority (SSL_CERT_FILE) come from the
// environment, as for Osku itself, so this file builds against any version of
// the session manager. The user name and password are typed at once; prints
//   typed-to-list <ms> typed-to-nearest <ms>
// or "failed: <status>" after 60 s.
#include "session/manager/RDPManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Runs the event loop until done() holds, checking every millisecond; false after limitMs.
bool runUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QTimer check;
  check.setTimerType(Qt::PreciseTimer);
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done() || clock.elapsed() > limitMs) loop.quit();
  });
  check.start(1);
  loop.exec();
  return done();
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  int exitCode = 1;
  {
    auto manager = RDPManager::create();
    QElapsedTimer typed;
    typed.start();
    manager->username = QStringLiteral("alice");
    manager->password = QStringLiteral("secret");
    const bool listed = runUntil([&] { return !manager->servers().empty(); }, 60000);
    const qint64 list = typed.elapsed();
    const bool nearest = listed && runUntil([&] { return manager->statusText().startsWith("Nearest server:"); }, 60000);
    if (nearest) {
      std::printf("typed-to-list %lld typed-to-nearest %lld\n", static_cast<long long>(list),
                  static_cast<long long>(typed.elapsed()));
      exitCode = 0;
    } else {
      std::printf("failed: %s\n", qPrintable(manager->statusText()));
    }
  }
  return exitCode;
}
