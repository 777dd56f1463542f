#include "session/LookupSession.h"

#include "directory/PeerLimits.h"
#include "platform/EnvironmentTrust.h"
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

void get(const QUrl& url, URLTaskCompletion completion, std::shared_ptr<platform::Cancellation> cancellation) {
  QNetworkRequest request(url);
  const auto timeout = platform::Timeouts::value("lookup.request", std::chrono::seconds(60));
  request.setTransferTimeout(static_cast<int>(timeout.count()));
  const URLTaskLimits limits{PeerLimits::kLookupBodyBytes,
                             platform::Timeouts::value("lookup.deadline", PeerLimits::kLookupDeadline)};
  startGetTaskWhenTrusted(shared, request, limits, std::move(completion), std::move(cancellation));
}

}  // namespace LookupSession
