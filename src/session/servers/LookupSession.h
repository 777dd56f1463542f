#pragma once

#include "directory/URLDataTask.h"

#include <QUrl>

class QNetworkReply;

// The location lookups and the downloads: default configuration, system
// trust, a plain GET per lookup, each on a network manager of its own (see
// NetworkManagers), with the default 60 s idle time-out. A lookup reply is a
// few dozen bytes: a longer one, or a lookup still running at its deadline,
// ends as a transport failure. The completion runs once on the GUI thread.
namespace LookupSession {

// May be called from any thread. Cancelling cancellation aborts the lookup
// and closes its connection at once (see startGetTask).
void get(const QUrl& url, URLTaskCompletion completion,
         std::shared_ptr<platform::Cancellation> cancellation = nullptr);

// A GET whose reply the caller handles its own way (a download streamed to
// disk), issued once the certificates named by the environment are trusted.
// GUI thread only; deleting the reply closes its connection.
QNetworkReply* getReply(const QNetworkRequest& request);

}  // namespace LookupSession
