/*
 * Puts the metadata body limit and deadline on each request and hands it to the shared task
 * starter.
 */
#include "directory/OskuAPISession.h"

#include "directory/PeerLimits.h"
#include "platform/time/Timeouts.h"

OskuAPISession& OskuAPISession::shared() {
  static OskuAPISession instance;
  return instance;
}

void OskuAPISession::get(const QNetworkRequest& request, URLTaskCompletion completion,
                         std::shared_ptr<platform::Cancellation> cancellation) {
  // Looked up on each call, so a changed deadline applies from the next request.
  const URLTaskLimits limits{PeerLimits::kMetadataBodyBytes,
                             platform::Timeouts::value("metadata.deadline", PeerLimits::kMetadataDeadline)};
  startGetTaskWhenTrusted(request, limits, std::move(completion), std::move(cancellation));
}
