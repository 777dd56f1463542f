/*
 * Sends one GET and turns its completion callback into a plain return value, running the event
 * loop until the answer arrives or 30 seconds pass.
 */
#include "support/HttpsFetch.h"

#include "directory/URLDataTask.h"
#include "session/servers/LookupSession.h"
#include "support/TestEnvironment.h"

#include <QNetworkRequest>

namespace testsupport {

std::optional<QByteArray> fetch(const QUrl& url, bool ownSession) {
  std::optional<URLTaskResult> answer;
  const auto completion = [&answer](const URLTaskResult& result) { answer = result; };
  if (ownSession) {
    startGetTask(QNetworkRequest(url), URLTaskLimits{1 << 20, std::chrono::seconds(30)}, completion);
  } else {
    LookupSession::get(url, completion);
  }
  waitUntil([&] { return answer.has_value(); }, std::chrono::seconds(30));
  // A timeout and a transport error both give nullopt, while an empty body is still a value.
  if (!answer || answer->error) return std::nullopt;
  return answer->data;
}

}  // namespace testsupport
