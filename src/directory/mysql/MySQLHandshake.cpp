/*
 * Turns the server's greeting into the client's login packet and answers requests to change the
 * login plugin. Nothing here touches the stream; runOn and handleAuth read and write the packets.
 * parseGreeting supplies the seed, capabilities and plugin name, which buildHandshake passes to
 * scramble for the password proof. If the server then switches plugin, switchPlugin and switchSeed
 * supply a new pair and handleAuth calls scramble again. Short or malformed input yields empty or
 * partly filled values rather than an error, so callers must check what they get.
 */
#include "directory/mysql/MySQLConnection.h"

#include "platform/text/Utf8.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace {

// The greeting carries the seed in two pieces, 8 bytes and then up to 12, which together make the
// 20 that the hashes use.
constexpr qsizetype kSeedPartLength = 8;
constexpr qsizetype kNonceLength = 20;
constexpr qsizetype kMaxSwitchSeed = 32;
constexpr char kCachingSha2[] = "caching_sha2_password";

struct DigestFree {
  void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};
using FetchedDigest = std::unique_ptr<EVP_MD, DigestFree>;

// The digest implementations are looked up once per process: a lookup by the
// legacy EVP_sha1()/EVP_sha256() handles costs more than the hashing itself
// and would be repeated for every scramble.
const EVP_MD* sha1() {
  // A failed fetch leaves null here for the rest of the process; digest() checks for it.
  // Initialisation of a local static is thread-safe, which matters because each query runs on its
  // own worker.
  static const FetchedDigest md(EVP_MD_fetch(nullptr, "SHA1", nullptr));
  return md.get();
}

const EVP_MD* sha256() {
  static const FetchedDigest md(EVP_MD_fetch(nullptr, "SHA256", nullptr));
  return md.get();
}

// Empty when the algorithm is missing or hashing fails. exclusiveOr stops at the shorter input, so
// such a failure ends as an empty proof, not a partial one.
QByteArray digest(const EVP_MD* md, const QByteArray& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!md || EVP_Digest(data.constData(), static_cast<size_t>(data.size()), out, &length, md, nullptr) != 1) return {};
  return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
}

QByteArray exclusiveOr(const QByteArray& a, const QByteArray& b) {
  const qsizetype length = std::min(a.size(), b.size());
  QByteArray out(length, '\0');
  for (qsizetype i = 0; i < length; ++i) out[i] = static_cast<char>(a[i] ^ b[i]);
  return out;
}

// A start at or past the end counts as not found, so callers may pass 1 for an empty payload.
qsizetype indexOfNul(const QByteArray& bytes, qsizetype from) {
  return from >= bytes.size() ? -1 : bytes.indexOf('\0', from);
}

}  // namespace

QString mysqlTextFromUtf8(QByteArrayView bytes) {
  return platform::decodeUtf8(bytes, platform::InitialBom::keep).value_or(QString());
}

MySQLGreeting MySQLConnection::parseGreeting(const QByteArray& payload) {
  const qsizetype size = payload.size();
  // Byte 0 is the protocol version, and the server version text runs from byte 1 to its NUL. For
  // "8.0.1" the NUL is at 6 and p is 7, so the seed pieces start at 11 and 38.
  const qsizetype nul = indexOfNul(payload, 1);
  // Without a NUL the offsets lie beyond the packet, so the size checks below fail.
  const qsizetype p = nul < 0 ? size + 1 : nul + 1;
  const auto byteAt = [&](qsizetype i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(payload[i])); };

  MySQLGreeting greeting;
  // Each size check returns what has been read so far. A greeting that stops before the second
  // seed piece leaves at most 8 seed bytes, which runOn rejects because it wants 20.
  if (size < p + 12) return greeting;
  greeting.seed = payload.mid(p + 4, kSeedPartLength);
  if (size < p + 15) return greeting;
  // The capability bits come in two 16-bit halves, low half first, with other fields between them.
  greeting.caps = byteAt(p + 13) | byteAt(p + 14) << 8;
  if (size < p + 20) return greeting;
  greeting.caps |= byteAt(p + 18) << 16 | byteAt(p + 19) << 24;
  if (size <= p + 31) return greeting;

  qsizetype u = std::min(size, p + 43);
  greeting.seed += payload.mid(p + 31, u - (p + 31));
  // Steps over the NUL that closes the seed; otherwise the search below would stop on it at once
  // and the plugin name would come out empty.
  if (u < size && payload[u] == '\0') ++u;
  const qsizetype end = indexOfNul(payload, u);
  greeting.plugin = mysqlTextFromUtf8(QByteArrayView(payload).sliced(u, (end < 0 ? size : end) - u));
  return greeting;
}

// These 32 bytes (4 + 4 + 1 + 23) match the start of the packet buildHandshake makes, so a change
// to the fixed fields belongs in both. The full packet follows once TLS is up, with the same
// flags.
QByteArray MySQLConnection::tlsRequest() {
  QByteArray request;
  appendLE32(request, kClientFlagsTls);
  appendLE32(request, 0x01000000);
  request.append('\x21');
  request.append(23, '\0');
  return request;
}

QByteArray MySQLConnection::buildHandshake(std::uint32_t caps, const QByteArray& seed, const QString& plugin) const {
  const QByteArray auth = scramble(password, seed, plugin);
  if (auth.size() > 255) return {};
  QByteArray payload;
  appendLE32(payload, caps);
  appendLE32(payload, 0x01000000);
  payload.append('\x21');
  payload.append(23, '\0');
  appendCStr(payload, user);
  payload.append(static_cast<char>(auth.size()));
  payload.append(auth);
  appendCStr(payload, database);
  appendCStr(payload, plugin);
  return payload;
}

QByteArray MySQLConnection::scramble(const QString& password, const QByteArray& seed, const QString& plugin) {
  // An empty password is sent as an empty proof, which buildHandshake writes as length 0.
  if (password.isEmpty() || seed.isEmpty()) return {};
  if (plugin == QLatin1String(kCachingSha2)) {
    const QByteArray a = digest(sha256(), password.toUtf8());
    const QByteArray b = digest(sha256(), a);
    // The hash order differs by plugin: here the double hash comes before the seed, in
    // nativePassword after it. Cutting to 20 bytes drops the closing NUL that switchSeed may have
    // kept.
    const QByteArray c = digest(sha256(), b + seed.left(kNonceLength));
    return exclusiveOr(a, c);
  }
  return nativePassword(password, seed);
}

QByteArray MySQLConnection::nativePassword(const QString& password, const QByteArray& seed) {
  const QByteArray a = digest(sha1(), password.toUtf8());
  const QByteArray b = digest(sha1(), a);
  const QByteArray c = digest(sha1(), seed.left(kNonceLength) + b);
  return exclusiveOr(a, c);
}

QString MySQLConnection::switchPlugin(const QByteArray& payload) {
  if (payload.size() <= 1) return {};
  const qsizetype end = indexOfNul(payload, 1);
  return mysqlTextFromUtf8(QByteArrayView(payload).sliced(1, (end < 0 ? payload.size() : end) - 1));
}

// The seed follows the NUL that ends the plugin name. Without that NUL the result is empty, and
// scramble then returns an empty proof.
QByteArray MySQLConnection::switchSeed(const QByteArray& payload) {
  const qsizetype nul = indexOfNul(payload, 1);
  if (nul < 0) return {};
  return payload.mid(nul + 1, kMaxSwitchSeed);
}

// Lowest byte first: 0x01000000 goes out as 00 00 00 01.
void MySQLConnection::appendLE32(QByteArray& buffer, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) buffer.append(static_cast<char>((value >> shift) & 0xFF));
}

void MySQLConnection::appendCStr(QByteArray& buffer, const QString& text) {
  buffer.append(text.toUtf8());
  buffer.append('\0');
}
