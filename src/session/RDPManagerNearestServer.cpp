// Ordering the directory by distance from the user's position.
#include "session/RDPManager.h"

#include "platform/Deployment.h"
#include "platform/Utf8.h"
#include "session/LookupSession.h"
#include "session/NearestServer.h"

#include <QUrl>

namespace {

// One text for each stage that can fail: no usable echo reply, no usable geolocation reply, and a
// geolocation reply that holds no position.
const QString kEchoFailed = QStringLiteral("Could not determine location — servers listed as-is");
const QString kGeolocationFailed = QStringLiteral("Could not resolve location — servers listed as-is");
const QString kLocationUnavailable = QStringLiteral("Location unavailable — servers listed as-is");

// The body of a lookup that answered, as text; nullopt for a transport
// failure, a missing body or a body that is not UTF-8.
std::optional<QString> lookupText(const URLTaskResult& reply) {
  if (reply.error || !reply.data) return std::nullopt;
  return platform::decodeUtf8(*reply.data);
}

}  // namespace

// Chains two lookups: the echo reply is the address put into the geolocation request, and that
// second reply holds the position the directory is sorted by. A failed or unreadable reply ends
// the chain with a status text and leaves the order of the servers and the selection as they were.
void RDPManager::sortServersByLocation() {
  statusText = QStringLiteral("Locating nearest server...");

  const QUrl echoUrl(platform::Deployment::current().echoServiceAddress, QUrl::StrictMode);
  if (!echoUrl.isValid() || echoUrl.isRelative()) return;

  // Held weakly, so a lookup still under way does not keep the manager alive; each callback locks
  // it anew and drops the reply when it is gone.
  std::weak_ptr<RDPManager> weak = weak_from_this();
  LookupSession::get(echoUrl, [weak](const URLTaskResult& echoReply) {
    auto self = weak.lock();
    if (!self) return;
    const auto echoText = lookupText(echoReply);
    if (!echoText) {
      self->statusText = kEchoFailed;
      return;
    }
    const QString address = echoText->trimmed();
    self->logger.info(QStringLiteral("User public IP resolved"));

    const auto& deployment = platform::Deployment::current();
    const QString key = _gd(deployment.geolocationKeyTable);
    const QUrl geoUrl = geolocationRequestUrl(deployment.geolocationHost, address, key);
    if (!geoUrl.isValid()) return;
    // Only the host goes on to the second callback's log line, so the full request URL, built from
    // the address and the key, stays out of the log.
    const QString geoHost = geoUrl.host();

    LookupSession::get(geoUrl, [weak, geoHost](const URLTaskResult& geoReply) {
      auto self = weak.lock();
      if (!self) return;
      const auto geoText = lookupText(geoReply);
      if (!geoText) {
        self->statusText = kGeolocationFailed;
        return;
      }
      const auto position = parseLatLongReply(*geoText);
      if (!position) {
        self->logger.error(QStringLiteral("Unexpected %1 response format"), {platform::LogArg::pub(geoHost)});
        self->statusText = kLocationUnavailable;
        return;
      }
      self->logger.info(QStringLiteral("User location resolved, sorting servers by distance"));

      // The copy is sorted and assigned once, so subscribers to servers see the finished order and
      // no step between.
      auto ordered = self->servers();
      sortByDistance(ordered, *position);
      self->servers = ordered;
      // front() needs at least one entry; with an empty directory the selection stays unchanged.
      if (ordered.empty()) return;
      const ServerEntry nearest = ordered.front();
      self->selectedServer = nearest;
      self->statusText = QStringLiteral("Nearest server: ") + nearest.name;
      self->logger.info(QStringLiteral("Auto-selected nearest server: %1"), {platform::LogArg::pub(nearest.name)});
    });
  });
}

// XORs each byte of a copy of the table with the deployment's one-byte mask and reads the result
// as UTF-8; bytes that do not decode give an empty string. With mask 0x20, for instance, 0x41
// becomes 0x61, the letter "a".
QString RDPManager::_gd(const QByteArray& table) {
  const quint8 mask = platform::Deployment::current().geolocationKeyByte;
  QByteArray bytes = table;
  for (char& byte : bytes) byte = static_cast<char>(static_cast<quint8>(byte) ^ mask);
  return platform::decodeUtf8(bytes).value_or(QString());
}
