/*
 * Builds the metadata GET: the address is checked first, and only then come the time-out and the
 * client headers.
 */
#include "session/servers/MetadataRequest.h"

#include "platform/time/Timeouts.h"

#include <QUrl>

#include <chrono>

void addClientHeaders(QNetworkRequest& request) {
  request.setRawHeader("X-Osku-Client-Id", "osku-desktop-win");
  request.setRawHeader("X-Osku-Client-Type", "Desktop");
  request.setRawHeader("X-Osku-Client-Version", "1.0.0");
  request.setRawHeader("Accept", "application/json");
}

std::optional<QNetworkRequest> metadataRequest(const QString& apiBaseURL) {
  const QUrl url(apiBaseURL + QStringLiteral("/v1.0/Metadata/metadata"), QUrl::StrictMode);
  // Strict parsing rejects a malformed base instead of repairing it. A base without a scheme, such
  // as "example.org", parses but counts as relative.
  if (!url.isValid() || url.isRelative()) return std::nullopt;
  QNetworkRequest request(url);
  const auto timeout = platform::Timeouts::value("metadata.request", std::chrono::seconds(15));
  request.setTransferTimeout(static_cast<int>(timeout.count()));
  addClientHeaders(request);
  return request;
}
