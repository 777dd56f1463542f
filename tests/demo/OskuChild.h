#pragma once

#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace demo {

// The application as a child process. Its output is passed on line by line;
// it announces when the application reports a loaded server list. When it
// ends or is dropped, whatever it started is stopped too: every process that
// carries its run marker (see ProcessSweep).
class OskuChild : public QObject {
  Q_OBJECT

 public:
  OskuChild(const QString& program, QProcessEnvironment environment);
  ~OskuChild() override;

  bool start();
  bool isRunning() const { return process_.state() != QProcess::NotRunning; }
  qint64 processId() const { return process_.processId(); }
  void stop();

 signals:
  void serverListLoaded();
  void finished(int exitCode);

 private:
  void passOnOutput();

  QProcess process_;
  QString program_;
  QString marker_;
  QByteArray pending_;
};

}  // namespace demo
