#pragma once

#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <optional>

// One entry of the server directory. Equality and hashing cover all five
// fields; lists identify an entry by its name alone.
struct ServerEntry {
  QString name;
  QString ip;
  qint64 port = 4300;
  double latitude = 0;
  double longitude = 0;

  static constexpr qint64 kDefaultPort = 4300;
  static inline const QString kCustomName = QStringLiteral("Custom...");

  // The entry that stands for a typed address.
  static ServerEntry custom() { return ServerEntry{kCustomName, QString(), kDefaultPort, 0, 0}; }

  const QString& id() const { return name; }

  friend bool operator==(const ServerEntry&, const ServerEntry&) = default;

  // Keyed form with exactly "name", "ip", "port", "latitude", "longitude";
  // decoding needs all five and ignores other keys.
  QJsonObject encode() const;
  static std::optional<ServerEntry> decode(const QJsonObject& object);
};

std::size_t qHash(const ServerEntry& entry, std::size_t seed = 0) noexcept;

template <>
struct std::hash<ServerEntry> {
  std::size_t operator()(const ServerEntry& entry) const noexcept { return qHash(entry); }
};
