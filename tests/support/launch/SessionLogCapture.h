#pragma once

#include <QString>
#include <QStringList>

#include <QtGlobal>

namespace testsupport {

// Collects the lines written to one log category while it lives (the
// previous message handler still receives every message).
class SessionLogCapture {
 public:
  explicit SessionLogCapture(const QString& category = QStringLiteral("com.brevandt.osku.RDPConnection"));
  ~SessionLogCapture();
  SessionLogCapture(const SessionLogCapture&) = delete;
  SessionLogCapture& operator=(const SessionLogCapture&) = delete;

  QStringList lines() const;

 private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

  QString category_;
  QStringList lines_;
  QtMessageHandler previous_ = nullptr;
};

}  // namespace testsupport
