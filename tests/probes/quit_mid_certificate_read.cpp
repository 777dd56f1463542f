// Starts the read of the certificates named by SSL_CERT_FILE and SSL_CERT_DIR,
// holds the reader at the step its argument names (-1: nowhere) and quits
// there: the application object goes while the reader is still at work, as
// when a user closes Osku right after it opened. Exits 0 when the quit is clean.
#include "platform/net/EnvironmentTrust.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

int main(int argc, char* argv[]) {
  if (argc < 2) return 2;
  const int holdAt = std::atoi(argv[1]);
  auto reached = std::make_shared<std::promise<void>>();
  std::future<void> atStep = reached->get_future();
  // The reader stays at the step a while, as with a slow file of a large
  // store, so the quit goes on while it is there.
  platform::setCertificateReadStepForTests([holdAt, reached](int filesRead, int) {
    if (filesRead != holdAt) return;
    reached->set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  });
  {
    QCoreApplication app(argc, argv);
    platform::startTrustingCertificatesNamedByEnvironment();
    if (holdAt >= 0 && atStep.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return 3;
  }
  return 0;
}
