#pragma once

#include <QByteArray>
#include <QUrl>

#include <optional>

namespace testsupport {

// The body of a GET, or nothing on a transport failure: as the application's
// lookups send it, or with ownSession sent at once, without waiting for the
// certificates named by the environment (for checks that must fail).
std::optional<QByteArray> fetch(const QUrl& url, bool ownSession = false);

}  // namespace testsupport
