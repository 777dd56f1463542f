#pragma once

#include "directory/mysql/MySQLRow.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace platform {
class ByteStream;
class Cancellation;
class SerialQueue;
}  // namespace platform

// The limit on each read request and each write of a connection; 15 s unless
// a test shortens "mysql.io".
std::chrono::milliseconds mysqlIoLimit();

// What the client reads of the server's greeting.
struct MySQLGreeting {
  QByteArray seed;
  std::uint32_t caps = 0;
  QString plugin;
};

// One connection of the directory's own MySQL client: one query, then closed.
// Nothing is pooled; every failure ends as the empty row list, a result set
// cut short included.
class MySQLConnection {
 public:
  static constexpr std::uint32_t kClientFlagsPlain = 0x0008A209;
  static constexpr std::uint32_t kClientFlagsTls = 0x0008AA09;
  static constexpr std::uint32_t kServerOffersTls = 0x00000800;
  // The exchange follows the server for at most this many packets; a peer that
  // keeps switching plugins cannot hold the worker forever.
  static constexpr int kMaxAuthPackets = 16;
  // Payloads of this size or more would need continuation packets.
  static constexpr qsizetype kMaxPayload = 0xFFFFFF;

  MySQLConnection(QString host, std::uint16_t port, QString user, QString password, QString database);

  const QString host;
  const std::uint16_t port;
  const QString user;
  const QString password;
  const QString database;

  using Deadline = std::chrono::steady_clock::time_point;
  static constexpr Deadline kNoDeadline = Deadline::max();

  // Runs the whole connection on the calling thread and blocks it, at most
  // until deadline or until cancellation (when given) is cancelled: then
  // every wait fails, the connection closes and ends with the empty list.
  MySQLRows run(const QString& sql, Deadline deadline = kNoDeadline,
                std::shared_ptr<const platform::Cancellation> cancellation = nullptr) const;

  // Runs the query on a worker thread of its own and calls completion exactly
  // once on queue; the worker ends by the deadline, or as soon as
  // cancellation is cancelled. queue must outlive the worker (the client's
  // queue does).
  void execute(const QString& sql, platform::SerialQueue& queue, std::function<void(MySQLRows)> completion,
               Deadline deadline = kNoDeadline,
               std::shared_ptr<const platform::Cancellation> cancellation = nullptr) const;

  // Connection phase and query phase over an already open stream.
  MySQLRows runOn(platform::ByteStream& stream, const QString& sql) const;

  // Framing.
  static bool readExact(platform::ByteStream& stream, qsizetype count, QByteArray& out);
  static bool readPkt(platform::ByteStream& stream, QByteArray& payload);
  static bool writePkt(platform::ByteStream& stream, const QByteArray& payload, std::uint8_t seq);

  // Handshake.
  static MySQLGreeting parseGreeting(const QByteArray& payload);
  static QByteArray tlsRequest();
  // Empty when the auth data would not fit its one-byte length.
  QByteArray buildHandshake(std::uint32_t caps, const QByteArray& seed, const QString& plugin) const;
  static QByteArray scramble(const QString& password, const QByteArray& seed, const QString& plugin);
  static QByteArray nativePassword(const QString& password, const QByteArray& seed);
  bool handleAuth(const QByteArray& packet, platform::ByteStream& stream, QByteArray seed, QString plugin,
                  std::uint8_t nextSeq) const;
  static QString switchPlugin(const QByteArray& payload);
  static QByteArray switchSeed(const QByteArray& payload);
  static void appendLE32(QByteArray& buffer, std::uint32_t value);
  static void appendCStr(QByteArray& buffer, const QString& text);

  // Result set. One that does not end with its closing EOF packet, or that
  // passes a limit of PeerLimits (columns, rows, bytes), is a failure: the
  // empty list.
  static MySQLRows readResultSet(platform::ByteStream& stream);
  static bool isEOF(const QByteArray& payload);
  // Length-encoded integer at offset: (value, bytes it takes).
  static std::pair<std::uint64_t, std::uint64_t> li(const QByteArray& payload, std::uint64_t offset);
  static QString colName(const QByteArray& payload);
  // distinctCols: the caller knows no two columns share a name.
  static MySQLRow textRow(const QByteArray& payload, const std::vector<QString>& cols, bool distinctCols = false);
};

// Strict UTF-8: the empty text when the bytes are not valid UTF-8.
QString mysqlTextFromUtf8(QByteArrayView bytes);
