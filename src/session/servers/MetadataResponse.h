#pragma once

#include "session/manager/RDPManager.h"
#include "session/servers/ServerEntry.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

// The metadata API's reply, decoded strictly: keys are matched exactly, keys
// not named here are ignored, an absent optional value and a JSON null are the
// same, and a missing required key, a null in a required place or a value of
// the wrong type fails the whole reply.

struct MetadataServerItem {
  QString countryName;  // "country_name"
  QString regionName;   // "region_name": required, not otherwise used
  QString ipAddress;    // "ip_address"
  QString serverName;   // "server_name"
  double longitude = 0; // "longitude"
  double lattitude = 0; // "lattitude", spelled with two t by the service
};

struct MetadataNewsItem {
  std::optional<QString> title;
  std::optional<QString> data;
  std::optional<QString> link;
};

struct MetadataData {
  std::vector<MetadataServerItem> servers;
  std::optional<std::vector<MetadataNewsItem>> news;
};

struct MetadataResponse {
  bool success = false;  // decoded, but a reply with false is used like any other
  std::optional<MetadataData> data;
};

// The news fetch reads only "data" -> "news"; "success" and "servers" may be absent.
struct MetadataNewsResponse {
  std::optional<std::vector<MetadataNewsItem>> news;  // absent when "data" or "news" is
};

// Why a body did not decode; the text names the offending place.
struct MetadataDecodeError {
  QString description;
};

std::variant<MetadataResponse, MetadataDecodeError> decodeMetadataResponse(const QByteArray& body);
std::variant<MetadataNewsResponse, MetadataDecodeError> decodeMetadataNews(const QByteArray& body);

// "country - server", or the server name alone when the country is empty; the
// address is taken over as delivered.
ServerEntry serverEntryFrom(const MetadataServerItem& item);

// The items with a non-empty title and detail, in reply order, each with a
// fresh id: at most PeerLimits::kMaxNewsItems of them, their texts cut at the
// limits there, an over-long link left out.
std::vector<RDPManager::NewsItem> usableNewsItems(const std::vector<MetadataNewsItem>& items);
