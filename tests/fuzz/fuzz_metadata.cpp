// The metadata API's reply and its news, decoded from arbitrary bodies, and
// what the manager makes of a decoded reply.
#include "FuzzInput.h"
#include "session/servers/MetadataResponse.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray body = fuzzBytes(data, size);
  const auto full = decodeMetadataResponse(body);
  const auto news = decodeMetadataNews(body);

  if (const auto* failure = std::get_if<MetadataDecodeError>(&full); failure && failure->description.isEmpty())
    __builtin_trap();
  const auto* response = std::get_if<MetadataResponse>(&full);
  if (!response) return 0;

  // The news decoding reads a subset of what the full decoding checks, so a
  // body that passes the full one passes it too, with the same items.
  const auto* newsOnly = std::get_if<MetadataNewsResponse>(&news);
  if (!newsOnly) __builtin_trap();
  const auto* fullNews = response->data ? &response->data->news : nullptr;
  if ((fullNews && fullNews->has_value()) != newsOnly->news.has_value()) __builtin_trap();
  if (newsOnly->news && newsOnly->news->size() != (*fullNews)->size()) __builtin_trap();

  if (!response->data) return 0;
  for (const MetadataServerItem& item : response->data->servers) {
    const ServerEntry entry = serverEntryFrom(item);
    if (entry.ip != item.ipAddress || !entry.name.endsWith(item.serverName)) __builtin_trap();
    if (!std::isfinite(entry.latitude) || !std::isfinite(entry.longitude)) __builtin_trap();
  }
  if (newsOnly->news) {
    for (const RDPManager::NewsItem& item : usableNewsItems(*newsOnly->news))
      if (item.title.isEmpty() || item.detail.isEmpty()) __builtin_trap();
  }
  return 0;
}
