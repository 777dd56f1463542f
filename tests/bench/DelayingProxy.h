#pragma once

#include <QObject>
#include <QTcpServer>

#include <chrono>

// A TCP proxy on 127.0.0.1 that passes each chunk on after a fixed delay in
// each direction, so loopback peers are as far apart as a real network makes
// them. Counts the connections it accepted and the TLS ClientHellos that
// opened them (each a handshake). Runs on the thread that makes it.
class DelayingProxy : public QObject {
 public:
  DelayingProxy(quint16 listenPort, quint16 targetPort, std::chrono::milliseconds oneWay);

  bool isListening() const { return server_.isListening(); }
  int connections() const { return connections_; }
  int clientHellos() const { return clientHellos_; }

 private:
  void accept();

  QTcpServer server_;
  quint16 targetPort_;
  std::chrono::milliseconds oneWay_;
  int connections_ = 0;
  int clientHellos_ = 0;
};
