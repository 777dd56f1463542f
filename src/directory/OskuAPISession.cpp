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

void OskuAPISession::get(const QNetworkRequest& request, URLTaskCompletion completion) {
  if (!platform::isMainThread()) {
    platform::runOnMainThread([this, request, completion = std::move(completion)]() mutable {
      get(request, std::move(completion));
    });
    return;
  }
  // No request goes out before the certificates named by the environment are trusted.
  platform::whenCertificatesNamedByEnvironmentTrusted([this, request, completion = std::move(completion)]() mutable {
    const URLTaskLimits limits{PeerLimits::kMetadataBodyBytes,
                               platform::Timeouts::value("metadata.deadline", PeerLimits::kMetadataDeadline)};
    startGetTask(session(), request, limits, std::move(completion));
  });
}
