#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Cancellation;
}

// What a finished request hands its completion. Each part is optional, as a
// caller may meet any combination: a transport failure has no body, and a
// reply with an HTTP error status still has its body and no transport error.
struct URLTaskResult {
  std::optional<QByteArray> data;     // present whenever a response arrived, possibly empty
  std::optional<int> statusCode;      // the HTTP status, when one arrived
  std::optional<QString> error;       // transport failure: unreachable, TLS refused, timed out, too large
};

using URLTaskCompletion = std::function<void(const URLTaskResult&)>;

// How much of a reply is read and for how long. A reply that announces or
// delivers more than maxBodyBytes, or that has not finished by the deadline
// (counted from the start, whatever arrives meanwhile), is aborted at once and
// ends as a transport failure.
struct URLTaskLimits {
  qint64 maxBodyBytes;
  std::chrono::milliseconds deadline;
};

// Sends a GET on a network manager of its own (see NetworkManagers) and calls
// completion once, on the GUI thread, when the reply has finished. The status
// code is reported, never judged: an HTTP error status is a response, not a
// transport failure.
// Once cancellation (when given) is cancelled, the request is aborted, its
// connection closed, and completion is not called any more. GUI thread only.
void startGetTask(const QNetworkRequest& request, const URLTaskLimits& limits, URLTaskCompletion completion,
                  std::shared_ptr<platform::Cancellation> cancellation = nullptr);

// startGetTask for callers on any thread: the request goes out on the GUI
// thread, and not before the certificates named by the environment are
// trusted. A cancellation cancelled meanwhile sends nothing.
void startGetTaskWhenTrusted(const QNetworkRequest& request, const URLTaskLimits& limits,
                             URLTaskCompletion completion, std::shared_ptr<platform::Cancellation> cancellation);
