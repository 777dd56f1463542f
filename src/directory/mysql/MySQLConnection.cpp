#include "directory/mysql/MySQLConnection.h"

#include "platform/net/TlsTcpStream.h"
#include "platform/threading/SerialQueue.h"
#include "platform/time/Timeouts.h"

#include <pthread.h>
#include <thread>

std::chrono::milliseconds mysqlIoLimit() { return platform::Timeouts::value("mysql.io", std::chrono::seconds(15)); }

MySQLConnection::MySQLConnection(QString host, std::uint16_t port, QString user, QString password, QString database)
    : host(std::move(host)),
      port(port),
      user(std::move(user)),
      password(std::move(password)),
      database(std::move(database)) {}

MySQLRows MySQLConnection::run(const QString& sql, Deadline deadline,
                               std::shared_ptr<const platform::Cancellation> cancellation) const {
  const std::unique_ptr<platform::TlsTcpStream> stream =
      platform::TlsTcpStream::connect(host, port, mysqlIoLimit(), deadline, std::move(cancellation));
  if (!stream) return {};
  return runOn(*stream, sql);
}

MySQLRows MySQLConnection::runOn(platform::ByteStream& stream, const QString& sql) const {
  QByteArray greetingPacket;
  if (!readPkt(stream, greetingPacket)) return {};
  const MySQLGreeting greeting = parseGreeting(greetingPacket);
  if (greeting.seed.size() < 20) return {};

  std::uint32_t flags = kClientFlagsPlain;
  std::uint8_t seq = 1;
  // A server that offers TLS always gets it; a failed upgrade ends the
  // connection rather than falling back to plain text.
  if (greeting.caps & kServerOffersTls) {
    if (!writePkt(stream, tlsRequest(), 1)) return {};
    if (!stream.startTls()) return {};
    flags = kClientFlagsTls;
    seq = 2;
  }

  const QByteArray handshake = buildHandshake(flags, greeting.seed, greeting.plugin);
  if (handshake.isEmpty() || !writePkt(stream, handshake, seq)) return {};

  QByteArray reply;
  if (!readPkt(stream, reply)) return {};
  if (!handleAuth(reply, stream, greeting.seed, greeting.plugin, static_cast<std::uint8_t>(seq + 1))) return {};

  QByteArray query(1, '\x03');
  query.append(sql.toUtf8());
  if (!writePkt(stream, query, 0)) return {};
  return readResultSet(stream);
}

void MySQLConnection::execute(const QString& sql, platform::SerialQueue& queue,
                              std::function<void(MySQLRows)> completion, Deadline deadline,
                              std::shared_ptr<const platform::Cancellation> cancellation) const {
  // The worker blocks on the network for the whole connection, so it gets a
  // thread of its own; it owns a copy of the connection's values. Its stream
  // gives up at the deadline or when called off, so the worker never outlives
  // its attempt.
  std::thread([connection = *this, sql, &queue, completion = std::move(completion), deadline,
               cancellation = std::move(cancellation)]() mutable {
    pthread_setname_np(pthread_self(), "osku-db-query");
    MySQLRows rows = connection.run(sql, deadline, std::move(cancellation));
    queue.async([completion = std::move(completion), rows = std::move(rows)]() mutable { completion(std::move(rows)); });
  }).detach();
}
