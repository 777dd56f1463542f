#pragma once

#include <QLoggingCategory>
#include <QString>

#include <initializer_list>

namespace platform {

// One argument of a log line. A private argument never reaches the log: it is
// written as "<private>".
class LogArg {
 public:
  static LogArg pub(const QString& text) { return LogArg(text); }
  static LogArg pub(qint64 number) { return LogArg(QString::number(number)); }
  static LogArg priv(const QString&) { return LogArg(QStringLiteral("<private>")); }
  const QString& text() const { return text_; }

 private:
  explicit LogArg(QString text) : text_(std::move(text)) {}
  QString text_;
};

// A logger on one category "com.brevandt.osku.<category>". Messages use %1,
// %2, ... for their arguments, in order.
class Logger {
 public:
  explicit Logger(const char* category);

  void info(const QString& format, std::initializer_list<LogArg> args = {}) const;
  void error(const QString& format, std::initializer_list<LogArg> args = {}) const;

  const QLoggingCategory& category() const { return *category_; }

 private:
  const QLoggingCategory* category_;
};

QString formatLogLine(const QString& format, std::initializer_list<LogArg> args);

}  // namespace platform
