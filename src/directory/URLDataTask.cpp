#include "directory/URLDataTask.h"

#include "directory/NetworkManagers.h"
#include "platform/net/EnvironmentTrust.h"
#include "platform/threading/Cancellation.h"
#include "platform/threading/MainThread.h"

#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

// Qt holds at most this much of a reply that has not been read yet, so a fast
// peer waits for the reader instead of filling memory.
constexpr qint64 kReadBufferBytes = 256 * 1024;

const QString kTooLarge = QStringLiteral("Response too large");

// Qt reports HTTP error statuses (404, 400, 503...) through the same error
// code as failures of the transfer itself. A reply that carries a status did
// get a response, unless the transfer broke off afterwards (a network-level
// error or a malformed message).
bool transferFailed(QNetworkReply::NetworkError error) {
  const int code = static_cast<int>(error);
  const bool networkLevel = code >= QNetworkReply::ConnectionRefusedError && code <= QNetworkReply::UnknownNetworkError;
  return networkLevel || error == QNetworkReply::ProtocolFailure;
}

// One request in flight: the body read so far, and why it was cut off if it was.
struct Transfer {
  URLTaskLimits limits;
  URLTaskCompletion completion;
  QByteArray body;
  std::optional<QString> abortReason;
  bool completed = false;

  void abort(QNetworkReply& reply, const QString& reason) {
    if (abortReason || completed) return;
    abortReason = reason;
    body.clear();
    body.squeeze();
    reply.abort();  // finishes the reply, which completes the transfer
  }

  // Moves what has arrived into body; false when that would pass the limit.
  bool take(QNetworkReply& reply) {
    const qint64 available = reply.bytesAvailable();
    if (available <= 0) return true;
    if (body.size() + available > limits.maxBodyBytes) return false;
    body += reply.read(available);
    return true;
  }

  void takeOrAbort(QNetworkReply& reply) {
    if (abortReason || completed) return;
    if (!take(reply)) abort(reply, kTooLarge);
  }

  void checkAnnouncedLength(QNetworkReply& reply) {
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > limits.maxBodyBytes) abort(reply, kTooLarge);
  }

  URLTaskResult result(QNetworkReply& reply) {
    URLTaskResult result;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) result.statusCode = status.toInt();
    if (abortReason) {
      result.error = *abortReason;
      return result;
    }
    if (!take(reply)) {
      result.error = kTooLarge;
      return result;
    }
    const bool responded = result.statusCode.has_value() && !transferFailed(reply.error());
    if (responded) {
      result.data = std::move(body);
    } else {
      result.error = reply.errorString();
    }
    return result;
  }
};

}  // namespace

void startGetTask(const QNetworkRequest& request, const URLTaskLimits& limits, URLTaskCompletion completion,
                  std::shared_ptr<platform::Cancellation> cancellation) {
  if (cancellation && cancellation->isCancelled()) return;
  QNetworkReply* reply = NetworkManagers::get(request);  // owned by its manager until deleteLater
  reply->setReadBufferSize(std::min(kReadBufferBytes, limits.maxBodyBytes + 1));
  auto transfer = std::make_shared<Transfer>();
  transfer->limits = limits;
  transfer->completion = std::move(completion);

  // Parented to the reply, so it goes with it.
  auto* deadline = new QTimer(reply);
  deadline->setSingleShot(true);
  deadline->setTimerType(Qt::PreciseTimer);
  QObject::connect(deadline, &QTimer::timeout, reply,
                   [reply, transfer] { transfer->abort(*reply, QStringLiteral("Request timed out")); });
  deadline->start(static_cast<int>(std::min<qint64>(limits.deadline.count(), INT_MAX)));

  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                   [reply, transfer] { transfer->checkAnnouncedLength(*reply); });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer] { transfer->takeOrAbort(*reply); });
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, transfer, cancellation] {
    if (transfer->completed) return;
    transfer->completed = true;
    reply->deleteLater();
    if (cancellation && cancellation->isCancelled()) return;
    const URLTaskResult result = transfer->result(*reply);
    if (transfer->completion) transfer->completion(result);
  });

  if (cancellation) {
    // An aborted request ends, and its manager with its connection goes, at
    // once, so requests to the same host do not wait for its deadline. The
    // reply lives on the GUI thread, so it is aborted there.
    cancellation->onCancel([guarded = QPointer<QNetworkReply>(reply)] {
      const auto abort = [guarded] {
        if (guarded) guarded->abort();
      };
      if (platform::isMainThread()) abort();
      else platform::runOnMainThread(abort);
    });
  }
}

void startGetTaskWhenTrusted(const QNetworkRequest& request, const URLTaskLimits& limits,
                             URLTaskCompletion completion, std::shared_ptr<platform::Cancellation> cancellation) {
  auto start = [request, limits, completion = std::move(completion), cancellation = std::move(cancellation)]() mutable {
    platform::whenCertificatesNamedByEnvironmentTrusted(
        [request, limits, completion = std::move(completion), cancellation = std::move(cancellation)]() mutable {
          startGetTask(request, limits, std::move(completion), std::move(cancellation));
        });
  };
  if (platform::isMainThread()) start();
  else platform::runOnMainThread(std::move(start));
}
