#pragma once

#include <QObject>

#include <array>
#include <memory>

class QSocketNotifier;

namespace platform {

// Turns SIGTERM, SIGINT and SIGHUP (a desktop logout, Ctrl+C, a closed
// terminal) into a signal on the GUI thread, so that they end the process the
// way quitting does instead of dropping what is still being written. One
// instance at a time; the default handling returns when it goes.
class QuitSignals : public QObject {
  Q_OBJECT
 public:
  explicit QuitSignals(QObject* parent = nullptr);
  ~QuitSignals() override;

 signals:
  void received(int signalNumber);

 private:
  void readPending();

  std::array<int, 2> pipe_{-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace platform
