// Ordering the directory by distance from the user's position.
#include "session/manager/RDPManager.h"

#include "platform/settings/Deployment.h"
#include "platform/text/Utf8.h"
#include "platform/threading/Cancellation.h"
#include "session/manager/OffGuiThread.h"
#include "session/servers/LookupSession.h"
#include "session/servers/NearestServer.h"

#include <QUrl>

#include <algorithm>

namespace {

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

void RDPManager::sortServersByLocation() {
  statusText = QStringLiteral("Locating nearest server...");

  const QUrl echoUrl(platform::Deployment::current().echoServiceAddress, QUrl::StrictMode);
  if (!echoUrl.isValid() || echoUrl.isRelative()) return;

  // The lookups belong to the fetch whose list they order: the next fetch
  // calls them off, closing their connections, and a later list speaks for itself.
  const std::shared_ptr<platform::Cancellation> fetchCancellation = directoryFetches.current();
  std::weak_ptr<RDPManager> weak = weak_from_this();
  LookupSession::get(echoUrl, [weak, fetchCancellation](const URLTaskResult& echoReply) {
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
      self->orderByDistance(position->latitude, position->longitude);
    }, fetchCancellation);
  }, fetchCancellation);
}

void RDPManager::orderByDistance(double latitude, double longitude) {
  // Sorted on a worker; the GUI thread only publishes the result. Should the
  // list change meanwhile, the list current then is sorted instead.
  const GeoPosition user{latitude, longitude};
  auto unsorted = std::make_shared<const std::vector<ServerEntry>>(servers());
  offGuiThread<std::vector<ServerEntry>, RDPManager>(
      weak_from_this(),
      [user, unsorted] {
        std::vector<ServerEntry> ordered = *unsorted;
        sortByDistance(ordered, user);
        return ordered;
      },
      [user, unsorted](RDPManager& manager, std::vector<ServerEntry> ordered) {
        if (manager.servers() != *unsorted) {
          manager.orderByDistance(user.latitude, user.longitude);
          return;
        }
        manager.applyNearestOrder(std::move(ordered));
      });
}

void RDPManager::applyNearestOrder(std::vector<ServerEntry> ordered) {
  servers = ordered;
  if (ordered.empty()) return;
  const ServerEntry& nearest = ordered.front();
  // The user's own pick stays while it is listed; otherwise, and whenever the
  // selection was made here, the nearest server is selected.
  const bool keepUsersPick =
      selectionIsUsers && std::find(ordered.begin(), ordered.end(), selectedServer()) != ordered.end();
  if (!keepUsersPick) {
    selectingNearest = true;
    selectedServer = nearest;
    selectingNearest = false;
  }
  statusText = QStringLiteral("Nearest server: ") + nearest.name;
  if (!keepUsersPick) {
    logger.info(QStringLiteral("Auto-selected nearest server: %1"), {platform::LogArg::pub(nearest.name)});
  }
}

void RDPManager::subscribeSelection() {
  std::weak_ptr<RDPManager> weak = weak_from_this();
  cancellables.push_back(selectedServer.subscribe([weak](const ServerEntry&) {
    if (auto self = weak.lock()) self->selectionIsUsers = !self->selectingNearest;
  }));
  // The initial entry is nobody's pick.
  selectionIsUsers = false;
}

QString RDPManager::_gd(const QByteArray& table) {
  const quint8 mask = platform::Deployment::current().geolocationKeyByte;
  QByteArray bytes = table;
  for (char& byte : bytes) byte = static_cast<char>(static_cast<quint8>(byte) ^ mask);
  return platform::decodeUtf8(bytes).value_or(QString());
}
