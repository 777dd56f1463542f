#include "session/servers/NearestServer.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double kEarthRadiusKm = 6371;
constexpr double kPi = 3.141592653589793;

double radians(double degrees) { return degrees * kPi / 180; }

std::optional<double> wholeDecimalNumber(const QString& piece) {
  // Anchored at both ends of the text: '$' alone would also match before a
  // final line break, which toDouble then skips.
  static const QRegularExpression decimal(QRegularExpression::anchoredPattern(
      QStringLiteral("[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?")));
  if (!decimal.match(piece).hasMatch()) return std::nullopt;
  bool ok = false;
  const double value = piece.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<GeoPosition> parseLatLongReply(const QString& body) {
  const QStringList pieces = body.trimmed().split(u',', Qt::SkipEmptyParts);
  if (pieces.size() != 2) return std::nullopt;
  const auto latitude = wholeDecimalNumber(pieces.at(0));
  const auto longitude = wholeDecimalNumber(pieces.at(1));
  if (!latitude || !longitude) return std::nullopt;
  return GeoPosition{*latitude, *longitude};
}

double distanceKm(const GeoPosition& user, const GeoPosition& entry) {
  const double s1 = std::sin(radians(entry.latitude - user.latitude) * 0.5);
  const double s2 = std::sin(radians(entry.longitude - user.longitude) * 0.5);
  double a = s1 * s1 + s2 * ((std::cos(radians(user.latitude)) * std::cos(radians(entry.latitude))) * s2);
  // Rounding can carry a a hair past 1 for near-antipodal points, which would
  // make the square root below NaN and the ordering meaningless.
  a = std::clamp(a, 0.0, 1.0);
  const double c = std::atan2(std::sqrt(a), std::sqrt(1 - a));
  return (c + c) * kEarthRadiusKm;
}

void sortByDistance(std::vector<ServerEntry>& servers, const GeoPosition& user) {
  // Each distance is computed once, so every comparison sees the same values.
  std::vector<std::pair<double, ServerEntry>> keyed;
  keyed.reserve(servers.size());
  for (ServerEntry& entry : servers) {
    const double distance = distanceKm(user, GeoPosition{entry.latitude, entry.longitude});
    keyed.emplace_back(distance, std::move(entry));
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  servers.clear();
  for (auto& [distance, entry] : keyed) servers.push_back(std::move(entry));
}

QUrl geolocationRequestUrl(const QString& host, const QString& address, const QString& key) {
  // ":" stays readable so an IPv6 address reads as one; it has no meaning inside a path segment.
  const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(address, QByteArrayLiteral(":")));
  const QString text = QStringLiteral("https://") + host + u'/' + segment +
                       QStringLiteral("/latlong/?key=") + key;
  return QUrl(text, QUrl::StrictMode);
}

