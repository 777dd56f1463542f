#pragma once

#include <QProcess>
#include <QString>

namespace testsupport {

// One nginx run from a prefix folder that holds its nginx.conf (which must say
// "daemon off;"), serving on 127.0.0.1:port. The constructor waits until the
// port answers, nginx exits, or 15 s pass, and tries a failed start once more;
// the process is stopped when dropped.
class NginxProcess {
 public:
  NginxProcess(const QString& prefix, quint16 port);
  ~NginxProcess();
  NginxProcess(const NginxProcess&) = delete;
  NginxProcess& operator=(const NginxProcess&) = delete;

  bool isServing() const { return serving_; }
  qint64 processId() const { return process_.processId(); }
  QString failure() const { return failure_; }  // why it is not serving, with nginx's own words

 private:
  bool start(const QString& prefix, quint16 port);
  void stop();

  QProcess process_;
  bool serving_ = false;
  QString failure_;
};

}  // namespace testsupport
