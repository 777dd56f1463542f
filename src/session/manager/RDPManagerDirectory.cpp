// The server directory (database first, metadata API second) and the news list.
#include "session/manager/RDPManager.h"

#include "directory/OskuAPISession.h"
#include "directory/OskuDBClient.h"
#include "platform/threading/MainThread.h"
#include "session/manager/OffGuiThread.h"
#include "session/servers/MetadataRequest.h"
#include "session/servers/MetadataResponse.h"

namespace {

// Fills the server list from a database query and, when that query fails, from a metadata request.
// Both routes end in applyServers, which publishes the list and then starts the ordering by
// distance. Rows and reply bodies are turned into entries away from the GUI thread, and a number
// taken when the fetch starts travels with its callbacks so that late results are dropped. News
// arrives either beside an API server list or through a request of its own, which carries no such
// number.
const QString kFetchingMessage = QStringLiteral("Fetching server list...");

std::vector<ServerEntry> serverEntriesFrom(const std::vector<OskuDBServerRow>& rows) {
  std::vector<ServerEntry> entries;
  entries.reserve(rows.size());
  for (const OskuDBServerRow& row : rows) {
    // A row supplies only the name and the address; the port is the default one and the last two
    // fields stay zero.
    entries.push_back(ServerEntry{row.displayName(), row.ipAddress, ServerEntry::kDefaultPort, 0, 0});
  }
  return entries;
}

// What a metadata body yields for the server fetch, worked out off the GUI thread.
struct DecodedServers {
  std::optional<QString> decodeError;
  std::vector<ServerEntry> servers;
  std::optional<std::vector<RDPManager::NewsItem>> news;  // present when the reply had "news"
};

DecodedServers decodeServers(const QByteArray& body) {
  DecodedServers result;
  const auto decoded = decodeMetadataResponse(body);
  if (const auto* error = std::get_if<MetadataDecodeError>(&decoded)) {
    result.decodeError = error->description;
    return result;
  }
  const auto& response = std::get<MetadataResponse>(decoded);
  // A body without data is no decode error: the list stays empty, and the fetch reports "No
  // servers returned".
  if (!response.data) return result;
  result.servers.reserve(response.data->servers.size());
  for (const MetadataServerItem& item : response.data->servers) result.servers.push_back(serverEntryFrom(item));
  if (response.data->news) result.news = usableNewsItems(*response.data->news);
  return result;
}

}  // namespace

void RDPManager::fetchServersFromDatabase() {
  // Trimmed for this query only: " bob " is looked up as "bob", while launch() passes on what was
  // typed. A password made of spaces counts as missing here.
  const QString trimmedUsername = username().trimmed();
  const QString trimmedPassword = password().trimmed();
  // A new fetch ends the one before: its connections close, and nothing it
  // still returns or fails with reaches the list, the selection or the status.
  const std::uint64_t fetch = ++latestDirectoryFetch;
  // Renewed before the check for empty fields, so clearing the username also ends a running fetch.
  // If fetch 4 is running, the number is now 5 and a late result of 4 cannot refill the emptied
  // list.
  const std::shared_ptr<platform::Cancellation> cancellation = directoryFetches.renew();
  if (trimmedUsername.isEmpty() || trimmedPassword.isEmpty()) {
    servers = {};
    serverListMessage = kInitialServerListMessage;
    return;
  }
  serverListMessage = kFetchingMessage;

  std::weak_ptr<RDPManager> weak = weak_from_this();
  OskuDBClient::shared().fetchServers(
      trimmedUsername, trimmedPassword,
      [weak, fetch](const OskuDBResult& result) {
        // Only spares the mapping work. Locking here could leave this thread holding the last
        // reference, and the manager would then be destroyed off the GUI thread.
        if (weak.expired()) return;
        // Mapped here, on the client's queue, so the GUI thread only publishes.
        std::optional<std::vector<ServerEntry>> entries;
        // Stays unset on an error, which is what selects the API below. A query that succeeds with
        // no rows gives an empty list and no fallback.
        if (const auto* rows = std::get_if<std::vector<OskuDBServerRow>>(&result)) entries = serverEntriesFrom(*rows);
        platform::runOnMainThread([weak, fetch, result, entries = std::move(entries)] {
          auto self = weak.lock();
          if (!self || !self->isLatestFetch(fetch)) return;
          if (entries) {
            self->applyServers(*entries, QStringLiteral("database"));
            return;
          }
          const auto& error = std::get<OskuDBError>(result);
          self->logger.error(QStringLiteral("DB fetch failed, using API: %1"),
                             {platform::LogArg::pub(error.errorDescription())});
          // The same number is passed on, so the fallback counts as part of this fetch.
          self->fetchServersFromAPI(fetch);
        });
      },
      cancellation);
}

void RDPManager::applyServers(const std::vector<ServerEntry>& list, const QString& source) {
  // Published first, because the distance ordering reads its input from servers.
  servers = list;
  logger.info(QStringLiteral("Loaded %1 servers from %2"),
              {platform::LogArg::pub(static_cast<qint64>(list.size())), platform::LogArg::pub(source)});
  const QString loaded = QString::number(list.size()) + QStringLiteral(" servers loaded");
  statusText = loaded;
  serverListMessage = loaded;
  // Goes last, as it overwrites statusText. With 12 entries, "12 servers loaded" remains only in
  // serverListMessage.
  sortServersByLocation();
}

// Changes the message alone; a list loaded by an earlier fetch stays on show.
void RDPManager::serverListFailed(std::uint64_t fetch) {
  // A failure shown as work in progress would leave the spinner turning for
  // good; an older fetch's failure does not speak for a newer one still running.
  if (isLatestFetch(fetch)) serverListMessage = kServerListFailedMessage;
}

void RDPManager::fetchServersFromAPI(std::uint64_t fetch) {
  const auto request = metadataRequest(apiBaseURL);
  if (!request) {
    serverListFailed(fetch);
    return;
  }

  std::weak_ptr<RDPManager> weak = weak_from_this();
  OskuAPISession::shared().get(*request, [weak, fetch](const URLTaskResult& reply) {
    auto self = weak.lock();
    if (!self || !self->isLatestFetch(fetch)) return;
    if (reply.error) {
      self->logger.error(QStringLiteral("API fetch failed: %1"), {platform::LogArg::priv(*reply.error)});
      self->statusText = QStringLiteral("Could not fetch servers — check your connection");
      self->serverListFailed(fetch);
      return;
    }
    if (!reply.data) {
      self->statusText = QStringLiteral("Empty response from server");
      self->serverListFailed(fetch);
      return;
    }
    // The body is copied into the job, since the reply is only borrowed for this callback.
    offGuiThread<DecodedServers, RDPManager>(
        weak, [body = *reply.data] { return decodeServers(body); },
        [fetch](RDPManager& manager, DecodedServers decoded) {
          // Checked again because a newer fetch may have started during decoding.
          if (!manager.isLatestFetch(fetch)) return;
          if (decoded.decodeError) {
            manager.logger.error(QStringLiteral("Failed to parse server list: %1"),
                                 {platform::LogArg::priv(*decoded.decodeError)});
            manager.statusText = QStringLiteral("Could not parse server list");
            manager.serverListFailed(fetch);
            return;
          }
          // Unlike an empty database result, an empty API list counts as a failure and does not
          // replace the current servers.
          if (decoded.servers.empty()) {
            manager.statusText = QStringLiteral("No servers returned");
            manager.serverListFailed(fetch);
            return;
          }
          manager.applyServers(decoded.servers, QStringLiteral("API"));
          if (decoded.news && !decoded.news->empty()) manager.news = std::move(*decoded.news);
        });
  }, directoryFetches.current());
}

// Failures end quietly here and leave the current news in place. No cancellation is handed over,
// so a new directory fetch does not call this request off.
void RDPManager::fetchNewsFromAPI() {
  const auto request = metadataRequest(apiBaseURL);
  if (!request) return;

  std::weak_ptr<RDPManager> weak = weak_from_this();
  OskuAPISession::shared().get(*request, [weak](const URLTaskResult& reply) {
    if (weak.expired() || reply.error || !reply.data) return;
    offGuiThread<std::vector<NewsItem>, RDPManager>(
        weak,
        [body = *reply.data] {
          const auto decoded = decodeMetadataNews(body);
          const auto* response = std::get_if<MetadataNewsResponse>(&decoded);
          // An empty list stands for both an undecodable body and one without news; the GUI step
          // ignores it.
          if (!response || !response->news) return std::vector<NewsItem>{};
          return usableNewsItems(*response->news);
        },
        [](RDPManager& manager, std::vector<NewsItem> items) {
          if (!items.empty()) manager.news = std::move(items);
        });
  });
}
