#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace platform {

class QuitSignals;

// Hands the quit signals that QuitSignals caught to the GUI thread, those
// that came before it was made first, as the event loop turns.
class QuitSignalWatch : public QObject {
  Q_OBJECT
 public:
  explicit QuitSignalWatch(const QuitSignals& caught, QObject* parent = nullptr);
  ~QuitSignalWatch() override;

 signals:
  void received(int signalNumber);

 private:
  void readPending();

  int pending_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace platform
