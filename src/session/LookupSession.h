#pragma once

#include "directory/URLDataTask.h"

#include <QUrl>

class QNetworkAccessManager;

// The process-wide network session of the location lookups and the downloads:
// default configuration, system trust, a plain GET per lookup with the default
// 60 s idle time-out. A lookup reply is a few dozen bytes: a longer one, or a
// lookup still running at its deadline, ends as a transport failure. The
// completion runs once on the GUI thread.
namespace LookupSession {

// May be called from any thread. Cancelling cancellation aborts the lookup
// and closes its connection at once (see startGetTask).
void get(const QUrl& url, URLTaskCompletion completion,
         std::shared_ptr<platform::Cancellation> cancellation = nullptr);

// The shared session itself, for requests that handle their replies their own
// way (a download streamed to disk). GUI thread only.
QNetworkAccessManager& shared();

}  // namespace LookupSession
