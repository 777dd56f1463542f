/*
 * Tries to listen on each port in turn; every probe closes before the next, so free ports stay
 * free.
 */
#include "demo/PortCheck.h"

#include <QHostAddress>
#include <QTcpServer>

namespace demo {

std::optional<quint16> firstPortInUse(std::initializer_list<quint16> ports) {
  for (const quint16 port : ports) {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, port)) return port;
  }
  return std::nullopt;
}

}  // namespace demo
