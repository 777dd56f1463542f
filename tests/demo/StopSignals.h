#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace demo {

// Turns SIGINT, SIGTERM and SIGHUP into a flag and a Qt signal, so a stop
// request ends the demo through its ordinary tear-down instead of killing it
// with its peers still running. The previous handlers return when dropped.
class StopSignals : public QObject {
  Q_OBJECT

 public:
  StopSignals();
  ~StopSignals() override;

  // True once a stop was requested; start-up checks it between its steps.
  static bool received();

 signals:
  void stopRequested();

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace demo
