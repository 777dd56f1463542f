#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace testsupport {

// Another local user (nobody, through setpriv) reading every process's
// command line in a tight loop from construction until stop(). Needs root to
// switch users; isWatching() says whether the reader runs as nobody.
class OtherUserCommandLines {
 public:
  OtherUserCommandLines();
  ~OtherUserCommandLines();
  OtherUserCommandLines(const OtherUserCommandLines&) = delete;
  OtherUserCommandLines& operator=(const OtherUserCommandLines&) = delete;

  // True once the reader has started as a user other than this process's.
  bool isWatching();
  // Why it is not watching.
  QString failure() const { return failure_; }

  // Ends the reading; what was seen stays.
  void stop();

  // Every command line seen so far, once per process that showed it, its
  // arguments in order.
  QList<QStringList> seen();
  // The command lines seen that hold `secret` anywhere, as raw bytes.
  QList<QStringList> holding(const QByteArray& secret);
  // The command lines seen whose program's file name is `programName`.
  QList<QStringList> ofProgram(const QString& programName);
  // Those of them that show `password` as an argument of its own or as the
  // value of "/p:" (for a password too common to look for anywhere in a line).
  QList<QStringList> ofProgramShowing(const QString& programName, const QString& password);

 private:
  void collect();

  std::unique_ptr<QProcess> reader_;
  QByteArray output_;
  QList<QByteArray> lines_;
  QString failure_;
};

}  // namespace testsupport
