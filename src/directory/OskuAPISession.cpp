#include "directory/OskuAPISession.h"

#include "directory/PeerLimits.h"
#include "platform/EnvironmentTrust.h"
#include "platform/MainThread.h"
#include "platform/Timeouts.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

OskuAPISession& OskuAPISession::shared() {
  static OskuAPISession instance;
  return instance;
}

QNetworkAccessManager& OskuAPISession::session() {
  if (!session_) session_ = new QNetworkAccessManager(QCoreApplication::instance());
  return *session_;
}

void OskuAPISession::get(const QNetworkRequest& request, URLTaskCompletion completion,
                         std::shared_ptr<platform::Cancellation> cancellation) {
  if (!platform::isMainThread()) {
    platform::runOnMainThread(
        [this, request, completion = std::move(completion), cancellation = std::move(cancellation)]() mutable {
          get(request, std::move(completion), std::move(cancellation));
        });
    return;
  }
  // No request goes out before the certificates named by the environment are trusted.
  platform::whenCertificatesNamedByEnvironmentTrusted(
      [this, request, completion = std::move(completion), cancellation = std::move(cancellation)]() mutable {
        const URLTaskLimits limits{PeerLimits::kMetadataBodyBytes,
                                   platform::Timeouts::value("metadata.deadline", PeerLimits::kMetadataDeadline)};
        startGetTask(session(), request, limits, std::move(completion), std::move(cancellation));
      });
}
