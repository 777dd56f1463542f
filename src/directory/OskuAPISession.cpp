#include "directory/OskuAPISession.h"

#include "directory/PeerLimits.h"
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
  const URLTaskLimits limits{PeerLimits::kMetadataBodyBytes,
                             platform::Timeouts::value("metadata.deadline", PeerLimits::kMetadataDeadline)};
  startGetTaskWhenTrusted([this]() -> QNetworkAccessManager& { return session(); }, request, limits,
                          std::move(completion), std::move(cancellation));
}
