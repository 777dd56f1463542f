#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace ui {

// Fetches url with a plain GET on the process-wide network session and stores
// the body as destination, replacing whatever was there (an older file, or an
// entry of another kind). The body streams into a temporary file beside the
// destination, which takes its place only once the whole body has arrived;
// every file operation runs on a worker thread, so a slow disk never holds up
// the GUI. A transfer that fails, including a reply with an HTTP error status,
// leaves the destination untouched.
//
// completion runs once on the GUI thread: with no value on success, otherwise
// with a description of the failure (possibly empty when none is known). The
// download runs to its end on its own; nothing needs to keep it.
using DownloadCompletion = std::function<void(const std::optional<QString>& failure)>;
void downloadFile(const QUrl& url, const QString& destination, DownloadCompletion completion);

}  // namespace ui
