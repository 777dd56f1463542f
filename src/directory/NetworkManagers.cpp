#include "directory/NetworkManagers.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace NetworkManagers {

namespace {

// The parent of every manager still in use, parented in turn to the
// application object.
QPointer<QObject>& holder() {
  static QPointer<QObject> managers;
  return managers;
}

void endAll() { delete holder().data(); }

QObject& currentHolder() {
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
  if (!holder()) holder() = new QObject(application);
  return *holder();
}

}  // namespace

QNetworkReply* get(const QNetworkRequest& request) {
  auto* manager = new QNetworkAccessManager(&currentHolder());
  QNetworkReply* reply = manager->get(request);
  QObject::connect(reply, &QObject::destroyed, manager, &QObject::deleteLater);
  return reply;
}

}  // namespace NetworkManagers
