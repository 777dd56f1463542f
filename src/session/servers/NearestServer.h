#pragma once

#include "session/servers/ServerEntry.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

// A position on the globe in degrees.
struct GeoPosition {
  double latitude = 0;
  double longitude = 0;
};

// Reads the geolocation service's plain-text reply: trimmed, split at every
// ",", empty pieces dropped; exactly two pieces, each a whole finite decimal
// number (no blanks inside a piece), latitude first.
std::optional<GeoPosition> parseLatLongReply(const QString& body);

// Great-circle distance in kilometres on a sphere of radius 6371 km
// (haversine), evaluated in one fixed order so that every caller gets the same
// bits for the same inputs.
double distanceKm(const GeoPosition& user, const GeoPosition& entry);

// Nearest first; entries at equal distance keep their relative order.
void sortByDistance(std::vector<ServerEntry>& servers, const GeoPosition& user);

// The geolocation request for one public address. The address came from the
// network, so it is percent-encoded as a single path segment: whatever it
// holds ("/", "?", "#", "@") cannot change the host, the path around it or
// the query that carries the key. (An address that is exactly "." or ".."
// stays a dot segment, as URLs treat "%2E" as "."; it can at most drop itself
// from the path on the same host, with the same query.)
QUrl geolocationRequestUrl(const QString& host, const QString& address, const QString& key);

