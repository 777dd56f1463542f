/*
 * Turns the metadata reply's JSON into typed values, and those into server entries and news items.
 * Decoding walks down from the top-level object and passes along the path of the current value, so
 * that a failure can name its place, such as data.servers[2].ip_address. The first value that
 * breaks a rule throws and ends the whole decode; the two public decoders catch that and return it
 * as an error value.
 */
#include "session/servers/MetadataResponse.h"

#include "directory/PeerLimits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <functional>

namespace {

// A decoding failure travels as an exception inside this file only; the
// public functions turn it into a value.
struct DecodeFailure {
  QString description;
};

// Ends the decode by throwing, so callers need no return value after it. An empty path means the
// top-level value and is shown as "reply".
[[noreturn]] void fail(const QString& path, const QString& what) {
  throw DecodeFailure{QStringLiteral("%1: %2").arg(path.isEmpty() ? QStringLiteral("reply") : path, what)};
}

QString childPath(const QString& path, const QString& key) {
  return path.isEmpty() ? key : path + u'.' + key;
}

QJsonValue required(const QJsonObject& object, const QString& path, const QString& key) {
  const QJsonValue value = object.value(key);
  if (value.isUndefined()) fail(childPath(path, key), QStringLiteral("required key missing"));
  if (value.isNull()) fail(childPath(path, key), QStringLiteral("null in a required place"));
  return value;
}

// Absent and null both read as "no value".
std::optional<QJsonValue> optionalValue(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  if (value.isUndefined() || value.isNull()) return std::nullopt;
  return value;
}

// The type test comes first because toString() would turn a number or an object into an empty
// string without any sign of failure.
QString asString(const QJsonValue& value, const QString& path) {
  if (!value.isString()) fail(path, QStringLiteral("expected a string"));
  return value.toString();
}

double asNumber(const QJsonValue& value, const QString& path) {
  if (!value.isDouble()) fail(path, QStringLiteral("expected a number"));
  return value.toDouble();
}

bool asBool(const QJsonValue& value, const QString& path) {
  if (!value.isBool()) fail(path, QStringLiteral("expected a Boolean"));
  return value.toBool();
}

QJsonObject asObject(const QJsonValue& value, const QString& path) {
  if (!value.isObject()) fail(path, QStringLiteral("expected an object"));
  return value.toObject();
}

template <typename Item>
std::vector<Item> asArrayOf(const QJsonValue& value, const QString& path,
                            const std::function<Item(const QJsonObject&, const QString&)>& decodeItem) {
  if (!value.isArray()) fail(path, QStringLiteral("expected an array"));
  const QJsonArray array = value.toArray();
  std::vector<Item> items;
  items.reserve(static_cast<size_t>(array.size()));
  for (qsizetype i = 0; i < array.size(); ++i) {
    const QString itemPath = QStringLiteral("%1[%2]").arg(path).arg(i);
    items.push_back(decodeItem(asObject(array.at(i), itemPath), itemPath));
  }
  return items;
}

// Absent and null give nullopt, but a present value of another type still fails: a title of 5 is
// an error, not a missing title.
std::optional<QString> optionalString(const QJsonObject& object, const QString& path, const QString& key) {
  const auto value = optionalValue(object, key);
  if (!value) return std::nullopt;
  return asString(*value, childPath(path, key));
}

MetadataServerItem decodeServerItem(const QJsonObject& object, const QString& path) {
  auto string = [&](const char* key) {
    const QString name = QLatin1String(key);
    return asString(required(object, path, name), childPath(path, name));
  };
  auto number = [&](const char* key) {
    const QString name = QLatin1String(key);
    return asNumber(required(object, path, name), childPath(path, name));
  };
  MetadataServerItem item;
  item.countryName = string("country_name");
  item.regionName = string("region_name");
  item.ipAddress = string("ip_address");
  item.serverName = string("server_name");
  item.longitude = number("longitude");
  // The key is read with this double t; a reply that holds only "latitude" fails with a missing
  // key.
  item.lattitude = number("lattitude");
  return item;
}

MetadataNewsItem decodeNewsItem(const QJsonObject& object, const QString& path) {
  return MetadataNewsItem{optionalString(object, path, QStringLiteral("title")),
                          optionalString(object, path, QStringLiteral("data")),
                          optionalString(object, path, QStringLiteral("link"))};
}

// Keeps two cases apart: absent or null news gives nullopt, while an empty array gives an empty
// list.
std::optional<std::vector<MetadataNewsItem>> decodeOptionalNews(const QJsonObject& data, const QString& path) {
  const auto news = optionalValue(data, QStringLiteral("news"));
  if (!news) return std::nullopt;
  return asArrayOf<MetadataNewsItem>(*news, childPath(path, QStringLiteral("news")), decodeNewsItem);
}

MetadataData decodeData(const QJsonObject& object, const QString& path) {
  MetadataData data;
  const QString serversKey = QStringLiteral("servers");
  const QJsonValue servers = required(object, path, serversKey);
  // The count is checked before any server is decoded, so an oversized list costs no work per
  // item. A value that is not an array passes this test and is refused by asArrayOf.
  if (servers.isArray() && static_cast<std::size_t>(servers.toArray().size()) > PeerLimits::kMaxServers) {
    fail(childPath(path, serversKey), QStringLiteral("more than %1 servers").arg(PeerLimits::kMaxServers));
  }
  data.servers = asArrayOf<MetadataServerItem>(servers, childPath(path, serversKey), decodeServerItem);
  data.news = decodeOptionalNews(object, path);
  return data;
}

QJsonObject topLevelObject(const QByteArray& body) {
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    fail(QString(), QStringLiteral("not valid JSON (%1 at offset %2)")
                        .arg(parseError.errorString())
                        .arg(parseError.offset));
  }
  // An array at the top is valid JSON, so it gets past the parser and has to be refused here.
  if (!document.isObject()) fail(QString(), QStringLiteral("expected an object"));
  return document.object();
}

// At most maxChars UTF-16 units, never half a surrogate pair.
QString cutAt(const QString& text, qsizetype maxChars) {
  if (text.size() <= maxChars) return text;
  qsizetype end = maxChars;
  // With maxChars 5 and a pair at indexes 4 and 5, the cut would fall inside the pair, so end
  // drops to 4 and the whole pair goes.
  if (text.at(end - 1).isHighSurrogate()) --end;
  return text.left(end);
}

}  // namespace

std::variant<MetadataResponse, MetadataDecodeError> decodeMetadataResponse(const QByteArray& body) {
  try {
    const QJsonObject top = topLevelObject(body);
    MetadataResponse response;
    response.success = asBool(required(top, QString(), QStringLiteral("success")), QStringLiteral("success"));
    // Data is decoded whatever success says, and its absence is no error: a reply may hold success
    // true and no data.
    if (const auto data = optionalValue(top, QStringLiteral("data"))) {
      response.data = decodeData(asObject(*data, QStringLiteral("data")), QStringLiteral("data"));
    }
    return response;
  } catch (const DecodeFailure& failure) {
    return MetadataDecodeError{failure.description};
  }
}

// Reads only the news and ignores success and servers, so a reply with a malformed server still
// yields its news here, while decodeMetadataResponse refuses it.
std::variant<MetadataNewsResponse, MetadataDecodeError> decodeMetadataNews(const QByteArray& body) {
  try {
    const QJsonObject top = topLevelObject(body);
    MetadataNewsResponse response;
    if (const auto data = optionalValue(top, QStringLiteral("data"))) {
      response.news = decodeOptionalNews(asObject(*data, QStringLiteral("data")), QStringLiteral("data"));
    }
    return response;
  } catch (const DecodeFailure& failure) {
    return MetadataDecodeError{failure.description};
  }
}

ServerEntry serverEntryFrom(const MetadataServerItem& item) {
  ServerEntry entry;
  // Country "Norway" and server "Oslo 1" give "Norway - Oslo 1"; an empty country, which the
  // decoder lets through, leaves "Oslo 1" with no stray separator.
  entry.name = item.countryName.isEmpty() ? item.serverName
                                          : item.countryName + QStringLiteral(" - ") + item.serverName;
  entry.ip = item.ipAddress;
  entry.port = ServerEntry::kDefaultPort;
  entry.latitude = item.lattitude;
  entry.longitude = item.longitude;
  return entry;
}

std::vector<RDPManager::NewsItem> usableNewsItems(const std::vector<MetadataNewsItem>& items) {
  std::vector<RDPManager::NewsItem> news;
  for (const MetadataNewsItem& item : items) {
    // Counts the items kept, not those read, so skipped ones do not use up the limit.
    if (news.size() == PeerLimits::kMaxNewsItems) break;
    if (!item.title || item.title->isEmpty() || !item.data || item.data->isEmpty()) continue;
    RDPManager::NewsItem made;
    made.title = cutAt(*item.title, PeerLimits::kMaxNewsTitleChars);
    made.detail = cutAt(*item.data, PeerLimits::kMaxNewsDetailChars);
    // A link that is too long is dropped rather than cut, since a shortened address could lead
    // elsewhere; the item stays without it.
    if (item.link && item.link->size() <= PeerLimits::kMaxNewsLinkChars) made.link = item.link;
    news.push_back(std::move(made));
  }
  return news;
}
