/*
 * Hashes a server entry for use as a container key and converts it to and from its JSON object.
 * Decoding is all or nothing: the fields are read and type-checked first, then the port is
 * narrowed to an integer, and an entry is built only once everything has passed.
 */
#include "session/servers/ServerEntry.h"

#include <QHashFunctions>
#include <QJsonValue>

namespace {

// -0.0 equals 0.0, so both must hash alike.
std::size_t hashDouble(double value, std::size_t seed) {
  // The test also holds for -0.0, so the assignment swaps it for +0.0.
  if (value == 0.0) value = 0.0;
  return qHash(value, seed);
}

// A missing key, a null and a quoted number all give nullopt, so none of them passes for a
// coordinate of 0.
std::optional<double> number(const QJsonObject& object, const char* key) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (!value.isDouble()) return std::nullopt;
  return value.toDouble();
}

}  // namespace

std::size_t qHash(const ServerEntry& entry, std::size_t seed) noexcept {
  QtPrivate::QHashCombine combine;
  seed = combine(seed, entry.name);
  seed = combine(seed, entry.ip);
  seed = combine(seed, entry.port);
  seed = hashDouble(entry.latitude, seed);
  seed = hashDouble(entry.longitude, seed);
  return seed;
}

QJsonObject ServerEntry::encode() const {
  return QJsonObject{{QStringLiteral("name"), name},
                     {QStringLiteral("ip"), ip},
                     {QStringLiteral("port"), port},
                     {QStringLiteral("latitude"), latitude},
                     {QStringLiteral("longitude"), longitude}};
}

std::optional<ServerEntry> ServerEntry::decode(const QJsonObject& object) {
  const QJsonValue name = object.value(QStringLiteral("name"));
  const QJsonValue ip = object.value(QStringLiteral("ip"));
  const QJsonValue port = object.value(QStringLiteral("port"));
  const auto latitude = number(object, "latitude");
  const auto longitude = number(object, "longitude");
  if (!name.isString() || !ip.isString() || !port.isDouble() || !latitude || !longitude) {
    return std::nullopt;
  }
  // The port is an integer: a fractional or out-of-range number does not decode.
  // The range is tested first, because converting a double outside it is undefined.
  const double portValue = port.toDouble();
  constexpr double kIntegerLimit = 9223372036854775808.0;  // 2^63
  // Written as a negated range so that NaN, which fails both comparisons, is rejected too. The
  // upper bound is strict because 2^63 itself does not fit in qint64.
  if (!(portValue >= -kIntegerLimit && portValue < kIntegerLimit)) return std::nullopt;
  // The cast drops any fraction: 4300.5 becomes 4300, differs and is refused, while 4300.0 passes.
  if (portValue != static_cast<double>(static_cast<qint64>(portValue))) return std::nullopt;
  return ServerEntry{name.toString(), ip.toString(), static_cast<qint64>(portValue), *latitude, *longitude};
}
