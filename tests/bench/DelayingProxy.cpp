#include "bench/DelayingProxy.h"

#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

// A TLS handshake record that carries a ClientHello.
bool opensWithClientHello(const QByteArray& data) {
  return data.size() > 5 && data[0] == char(0x16) && data[5] == char(0x01);
}

}  // namespace

DelayingProxy::DelayingProxy(quint16 listenPort, quint16 targetPort, std::chrono::milliseconds oneWay)
    : targetPort_(targetPort), oneWay_(oneWay) {
  connect(&server_, &QTcpServer::newConnection, this, &DelayingProxy::accept);
  server_.listen(QHostAddress::LocalHost, listenPort);
}

void DelayingProxy::accept() {
  while (QTcpSocket* client = server_.nextPendingConnection()) {
    ++connections_;
    // The upstream side is the client side's child: both go with the client side.
    auto* upstream = new QTcpSocket(client);
    upstream->connectToHost(QHostAddress::LocalHost, targetPort_);
    // Timers of one interval fire in the order they were started, so chunks keep their order.
    const auto pass = [this](QTcpSocket* to, QByteArray data) {
      QTimer::singleShot(oneWay_, Qt::PreciseTimer, to, [to, data] { to->write(data); });
    };
    const auto hangUp = [this](QTcpSocket* to) {
      QTimer::singleShot(oneWay_, Qt::PreciseTimer, to, [to] { to->disconnectFromHost(); });
    };
    auto first = std::make_shared<bool>(true);
    connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream, pass, first] {
      const QByteArray data = client->readAll();
      if (*first && opensWithClientHello(data)) ++clientHellos_;
      *first = false;
      pass(upstream, data);
    });
    connect(upstream, &QTcpSocket::readyRead, client, [client, upstream, pass] { pass(client, upstream->readAll()); });
    connect(client, &QTcpSocket::disconnected, upstream, [upstream, hangUp] { hangUp(upstream); });
    connect(upstream, &QTcpSocket::disconnected, client, [client, hangUp] { hangUp(client); });
    connect(client, &QTcpSocket::disconnected, client, [client, this] {
      QTimer::singleShot(oneWay_ * 2, client, [client] { client->deleteLater(); });
    });
  }
}
