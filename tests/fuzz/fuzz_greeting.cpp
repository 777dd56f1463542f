// The greeting parser and the handshake built from whatever it returns.
#include "directory/mysql/MySQLConnection.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray payload(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const MySQLGreeting greeting = MySQLConnection::parseGreeting(payload);
  if (greeting.seed.size() > 20 + 12 || greeting.plugin.size() > payload.size()) __builtin_trap();
  const MySQLConnection connection("127.0.0.1", 6446, "user", "password", "qv_masterschema2024");
  // Whatever the parser returned is used as it is, with no early return for an empty or cut-off
  // payload, so the handshake must reach 32 bytes even with the seed and plugin such a payload
  // gives.
  const QByteArray handshake = connection.buildHandshake(MySQLConnection::kClientFlagsPlain, greeting.seed, greeting.plugin);
  if (handshake.size() < 32) __builtin_trap();
  return 0;
}
