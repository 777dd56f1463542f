// The server directory (database first, metadata API second) and the news list.
#include "session/RDPManager.h"

#include "directory/OskuAPISession.h"
#include "directory/OskuDBClient.h"
#include "platform/MainThread.h"
#include "session/MetadataRequest.h"
#include "session/MetadataResponse.h"

namespace {

const QString kFetchingMessage = QStringLiteral("Fetching server list...");

// Only the name and address come from a row; every entry gets the default port and zeros in its
// last two fields.
std::vector<ServerEntry> serverEntriesFrom(const std::vector<OskuDBServerRow>& rows) {
  std::vector<ServerEntry> entries;
  entries.reserve(rows.size());
  for (const OskuDBServerRow& row : rows) {
    entries.push_back(ServerEntry{row.displayName(), row.ipAddress, ServerEntry::kDefaultPort, 0, 0});
  }
  return entries;
}

}  // namespace

// Asks the database first and turns to fetchServersFromAPI only on an error. An answer with no
// rows is a success: it is applied as an empty list and does not start the fallback.
void RDPManager::fetchServersFromDatabase() {
  const QString trimmedUsername = username().trimmed();
  const QString trimmedPassword = password().trimmed();
  // Credentials made only of spaces count as missing: the list is emptied and no request goes out.
  if (trimmedUsername.isEmpty() || trimmedPassword.isEmpty()) {
    servers = {};
    serverListMessage = kInitialServerListMessage;
    return;
  }
  serverListMessage = kFetchingMessage;

  // A weak reference, so a pending query does not keep the manager alive.
  std::weak_ptr<RDPManager> weak = weak_from_this();
  OskuDBClient::shared().fetchServers(trimmedUsername, trimmedPassword, [weak](const OskuDBResult& result) {
    // Only saves a needless hop to the main thread. The lock there decides, because the manager
    // can go away between the two.
    if (weak.expired()) return;
    platform::runOnMainThread([weak, result] {
      auto self = weak.lock();
      if (!self) return;
      if (const auto* rows = std::get_if<std::vector<OskuDBServerRow>>(&result)) {
        self->applyServers(serverEntriesFrom(*rows), QStringLiteral("database"));
        return;
      }
      const auto& error = std::get<OskuDBError>(result);
      self->logger.error(QStringLiteral("DB fetch failed, using API: %1"),
                         {platform::LogArg::pub(error.errorDescription())});
      self->fetchServersFromAPI();
    });
  });
}

// Shared end of both sources: replaces the whole list and sets both texts, so 12 entries give "12
// servers loaded" and an empty list gives "0 servers loaded".
void RDPManager::applyServers(const std::vector<ServerEntry>& list, const QString& source) {
  servers = list;
  logger.info(QStringLiteral("Loaded %1 servers from %2"),
              {platform::LogArg::pub(static_cast<qint64>(list.size())), platform::LogArg::pub(source)});
  const QString loaded = QString::number(list.size()) + QStringLiteral(" servers loaded");
  statusText = loaded;
  serverListMessage = loaded;
  sortServersByLocation();
}

// Fallback source of the server list, which may also bring news. A failed reply leaves the current
// servers in place and is reported through statusText.
void RDPManager::fetchServersFromAPI() {
  const auto request = metadataRequest(apiBaseURL);
  if (!request) return;

  std::weak_ptr<RDPManager> weak = weak_from_this();
  OskuAPISession::shared().get(*request, [weak](const URLTaskResult& reply) {
    auto self = weak.lock();
    if (!self) return;
    if (reply.error) {
      // The detail is logged as private, while the status line shows a general text without it.
      self->logger.error(QStringLiteral("API fetch failed: %1"), {platform::LogArg::priv(*reply.error)});
      self->statusText = QStringLiteral("Could not fetch servers — check your connection");
      return;
    }
    if (!reply.data) {
      self->statusText = QStringLiteral("Empty response from server");
      return;
    }
    const auto decoded = decodeMetadataResponse(*reply.data);
    if (const auto* error = std::get_if<MetadataDecodeError>(&decoded)) {
      self->logger.error(QStringLiteral("Failed to parse server list: %1"),
                         {platform::LogArg::priv(error->description)});
      self->statusText = QStringLiteral("Could not parse server list");
      return;
    }
    const auto& response = std::get<MetadataResponse>(decoded);
    // A missing data object and an empty server list end alike. Returning here also means that
    // news in such a reply is not applied.
    if (!response.data || response.data->servers.empty()) {
      self->statusText = QStringLiteral("No servers returned");
      return;
    }
    std::vector<ServerEntry> list;
    list.reserve(response.data->servers.size());
    for (const MetadataServerItem& item : response.data->servers) list.push_back(serverEntryFrom(item));
    self->applyServers(list, QStringLiteral("API"));
    if (response.data->news) {
      auto items = usableNewsItems(*response.data->news);
      // News is replaced only when usable items remain, so a reply without them keeps the items
      // shown before.
      if (!items.empty()) self->news = std::move(items);
    }
  });
}

// Sends the same metadata request but takes only the news from the reply. Failures are neither
// logged nor shown, and the server list and statusText stay untouched.
void RDPManager::fetchNewsFromAPI() {
  const auto request = metadataRequest(apiBaseURL);
  if (!request) return;

  std::weak_ptr<RDPManager> weak = weak_from_this();
  OskuAPISession::shared().get(*request, [weak](const URLTaskResult& reply) {
    auto self = weak.lock();
    if (!self || reply.error || !reply.data) return;
    const auto decoded = decodeMetadataNews(*reply.data);
    const auto* response = std::get_if<MetadataNewsResponse>(&decoded);
    // get_if gives null for a decoding error, so an unreadable reply ends here just as a reply
    // without news does.
    if (!response || !response->news) return;
    auto items = usableNewsItems(*response->news);
    if (!items.empty()) self->news = std::move(items);
  });
}
