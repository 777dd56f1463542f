#include "directory/NetworkManagers.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <map>
#include <memory>

namespace NetworkManagers {

namespace {

// Requests to one origin may share connections; to different ones they never do.
QString originOf(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  const int defaultPort = scheme == QLatin1String("http") ? 80 : 443;
  return scheme + QStringLiteral("://") + url.host().toLower() + u':' + QString::number(url.port(defaultPort));
}

// A reply that ended without the server's answer: aborted, timed out (Qt's own
// transfer timeout ends a reply as an abort does, by its version with one or
// the other code), or failed in the connection, the proxy or the TLS handshake.
// A connection left in such a state, and the TLS context the manager keeps for
// the host (made with the trust of its first handshake), are not reused.
bool endedBeforeItsReply(QNetworkReply::NetworkError error) {
  return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// The parent of every manager: the one each origin's requests share, and the
// ones taken out of use that still have replies.
class Managers : public QObject {
 public:
  using QObject::QObject;
  Managers(const Managers&) = delete;
  Managers& operator=(const Managers&) = delete;

  ~Managers() override {
    // Deleting a manager deletes its replies, whose ends are counted here:
    // the managers go while this object is still whole.
    ending_ = true;
    qDeleteAll(findChildren<QNetworkAccessManager*>(Qt::FindDirectChildrenOnly));
  }

  QNetworkReply* get(const QNetworkRequest& request) {
    const QString origin = originOf(request.url());
    QNetworkAccessManager*& shared = shared_[origin];
    if (shared == nullptr) shared = new QNetworkAccessManager(this);
    QNetworkAccessManager* manager = shared;
    QNetworkReply* reply = manager->get(request);
    ++openReplies_[manager];
    auto finished = std::make_shared<bool>(false);
    // The manager as context: while it is being deleted, nothing is counted.
    connect(reply, &QNetworkReply::finished, manager, [this, origin, manager, reply, finished] {
      *finished = true;
      if (endedBeforeItsReply(reply->error())) retire(origin, manager);
    });
    connect(reply, &QObject::destroyed, manager, [this, origin, manager, finished] {
      if (ending_) return;
      if (!*finished) retire(origin, manager);
      replyGone(origin, manager);
    });
    return reply;
  }

 private:
  // The origin's next request goes out on a new manager.
  void retire(const QString& origin, QNetworkAccessManager* manager) {
    const auto found = shared_.find(origin);
    if (found != shared_.end() && found->second == manager) shared_.erase(found);
  }

  void replyGone(const QString& origin, QNetworkAccessManager* manager) {
    if (--openReplies_[manager] > 0) return;
    openReplies_.erase(manager);
    const auto found = shared_.find(origin);
    const bool inUse = found != shared_.end() && found->second == manager;
    // Its last reply is being destroyed as its child, so it goes on the next turn.
    if (!inUse) manager->deleteLater();
  }

  std::map<QString, QNetworkAccessManager*> shared_;
  std::map<QNetworkAccessManager*, int> openReplies_;
  bool ending_ = false;
};

QPointer<Managers>& holder() {
  static QPointer<Managers> managers;
  return managers;
}

void endAll() { delete holder().data(); }

Managers& currentHolder() {
  QCoreApplication* application = QCoreApplication::instance();
  static QPointer<QCoreApplication> preparedFor;
  if (preparedFor != application) {
    preparedFor = application;
    QObject::connect(application, &QCoreApplication::aboutToQuit, application, &endAll);
    // For a program that never runs the event loop, and for a request made
    // after the loop ended: the post routines run while the application
    // object is still whole.
    qAddPostRoutine(&endAll);
  }
  if (!holder()) holder() = new Managers(application);
  return *holder();
}

}  // namespace

QNetworkReply* get(const QNetworkRequest& request) { return currentHolder().get(request); }

}  // namespace NetworkManagers
