#pragma once

#include <QByteArray>
#include <QUrl>

#include <optional>

namespace testsupport {

// The body of a GET, or nothing on a transport failure: on the application's
// lookup session, or on a throw-away session for checks that must fail (a
// session may hold on to a failed handshake with a host).
std::optional<QByteArray> fetch(const QUrl& url, bool ownSession = false);

}  // namespace testsupport
