// The two location replies: the geolocation service's "latitude,longitude"
// text, and the echo service's address, which becomes one path segment of the
// geolocation request.
#include "FuzzInput.h"
#include "platform/text/Utf8.h"
#include "session/servers/NearestServer.h"

#include <cmath>

namespace {

const QString kHost = QStringLiteral("geo.example.test");
const QString kKey = QStringLiteral("k3y");

void checkLatLong(const QString& body) {
  const auto position = parseLatLongReply(body);
  if (position && (!std::isfinite(position->latitude) || !std::isfinite(position->longitude))) __builtin_trap();
}

// Whatever the echo service answers, the request goes to the configured host
// over HTTPS, on the latlong path, with the key as its only query.
void checkGeolocationUrl(const QString& echoBody) {
  const QUrl url = geolocationRequestUrl(kHost, echoBody.trimmed(), kKey);
  if (!url.isValid()) return;
  if (url.scheme() != QLatin1String("https") || url.host() != kHost || url.port() != -1 ||
      !url.userInfo().isEmpty() || url.hasFragment())
    __builtin_trap();
  if (url.query() != QLatin1String("key=") + kKey || !url.path().endsWith(QLatin1String("/latlong/")) ||
      !url.path().startsWith(u'/'))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Both lookups read their bodies the same way: strict UTF-8 or nothing.
  const auto text = platform::decodeUtf8(fuzzBytes(data, size));
  if (!text) return 0;
  checkLatLong(*text);
  checkGeolocationUrl(*text);
  return 0;
}
