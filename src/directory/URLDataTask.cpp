#include "directory/URLDataTask.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

// Qt reports HTTP error statuses through the same error code as failures of
// the connection itself; only the latter mean that no response arrived.
bool isHttpStatusError(QNetworkReply::NetworkError error) {
  const int code = static_cast<int>(error);
  const bool contentError = code >= QNetworkReply::ContentAccessDenied &&
                            code <= QNetworkReply::UnknownContentError;
  const bool serverError = code >= QNetworkReply::InternalServerError &&
                           code <= QNetworkReply::UnknownServerError;
  return contentError || serverError;
}

URLTaskResult resultOf(QNetworkReply& reply) {
  URLTaskResult result;
  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid()) result.statusCode = status.toInt();

  const QNetworkReply::NetworkError error = reply.error();
  const bool responded = result.statusCode.has_value() &&
                         (error == QNetworkReply::NoError || isHttpStatusError(error));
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
