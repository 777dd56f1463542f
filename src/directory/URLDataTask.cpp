#include "directory/URLDataTask.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

// Qt reports HTTP error statuses (404, 400, 503...) through the same error
// code as failures of the transfer itself. A reply that carries a status did
// get a response, unless the transfer broke off afterwards (a network-level
// error or a malformed message).
bool transferFailed(QNetworkReply::NetworkError error) {
  const int code = static_cast<int>(error);
  const bool networkLevel = code >= QNetworkReply::ConnectionRefusedError && code <= QNetworkReply::UnknownNetworkError;
  return networkLevel || error == QNetworkReply::ProtocolFailure;
}

URLTaskResult resultOf(QNetworkReply& reply) {
  URLTaskResult result;
  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid()) result.statusCode = status.toInt();

  const QNetworkReply::NetworkError error = reply.error();
  const bool responded = result.statusCode.has_value() && !transferFailed(error);
  if (responded) {
    result.data = reply.readAll();
  } else {
    result.error = reply.errorString();
  }
  return result;
}

}  // namespace

void startGetTask(QNetworkAccessManager& session, const QNetworkRequest& request,
                  URLTaskCompletion completion) {
  QNetworkReply* reply = session.get(request);  // owned by the session until deleteLater
  QObject::connect(reply, &QNetworkReply::finished, reply,
                   [reply, completion = std::move(completion)] {
                     const URLTaskResult result = resultOf(*reply);
                     reply->deleteLater();
                     if (completion) completion(result);
                   });
}
