#include "session/LookupSession.h"

#include "directory/PeerLimits.h"
#include "platform/EnvironmentTrust.h"
#include "platform/MainThread.h"
#include "platform/Timeouts.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>

#include <chrono>

namespace LookupSession {

QNetworkAccessManager& shared() {
  // Parented to the application object, so it ends with the event loop it uses.
  static QPointer<QNetworkAccessManager> session;
  // Downloads ask for the session directly: none of its requests goes out
  // before the certificates named by the environment are trusted.
  platform::awaitCertificatesNamedByEnvironment();
  if (!session) session = new QNetworkAccessManager(QCoreApplication::instance());
  return *session;
}

void get(const QUrl& url, URLTaskCompletion completion) {
  if (!platform::isMainThread()) {
    platform::runOnMainThread([url, completion = std::move(completion)]() mutable {
      get(url, std::move(completion));
    });
    return;
  }
  QNetworkRequest request(url);
  const auto timeout = platform::Timeouts::value("lookup.request", std::chrono::seconds(60));
  request.setTransferTimeout(static_cast<int>(timeout.count()));
  platform::whenCertificatesNamedByEnvironmentTrusted([request, completion = std::move(completion)]() mutable {
    const URLTaskLimits limits{PeerLimits::kLookupBodyBytes,
                               platform::Timeouts::value("lookup.deadline", PeerLimits::kLookupDeadline)};
    startGetTask(shared(), request, limits, std::move(completion));
  });
}

}  // namespace LookupSession
