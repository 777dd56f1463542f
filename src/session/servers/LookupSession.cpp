/*
 * Sends GET requests in two ways: one hands the raw reply to its caller, the other limits size and
 * time and reports through a completion.
 */
#include "session/servers/LookupSession.h"

#include "directory/NetworkManagers.h"
#include "directory/PeerLimits.h"
#include "platform/net/EnvironmentTrust.h"
#include "platform/time/Timeouts.h"

#include <QNetworkRequest>

#include <chrono>

namespace LookupSession {

QNetworkReply* getReply(const QNetworkRequest& request) {
  platform::awaitCertificatesNamedByEnvironment();
  return NetworkManagers::get(request);
}

void get(const QUrl& url, URLTaskCompletion completion, std::shared_ptr<platform::Cancellation> cancellation) {
  QNetworkRequest request(url);
  const auto timeout = platform::Timeouts::value("lookup.request", std::chrono::seconds(60));
  // This time-out measures idle time, so a reply that trickles in can outlast it; the deadline in
  // limits bounds the lookup itself.
  request.setTransferTimeout(static_cast<int>(timeout.count()));
  const URLTaskLimits limits{PeerLimits::kLookupBodyBytes,
                             platform::Timeouts::value("lookup.deadline", PeerLimits::kLookupDeadline)};
  startGetTaskWhenTrusted(request, limits, std::move(completion), std::move(cancellation));
}

}  // namespace LookupSession
