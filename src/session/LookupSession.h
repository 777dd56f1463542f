#pragma once

#include "directory/URLDataTask.h"

#include <QUrl>

// The shared network session of the location lookups: default configuration,
// system trust, a plain GET per lookup with the default 60 s request time-out.
// The completion runs once on the GUI thread.
namespace LookupSession {

void get(const QUrl& url, URLTaskCompletion completion);

}  // namespace LookupSession
