/*
 * Gives each logger a Qt logging category shared by name, and fills numbered markers in a message
 * before handing it to Qt. Categories are made at first use and kept in static tables under one
 * mutex, so loggers may be built on several threads.
 */
#include "platform/logging/Log.h"

#include <QByteArray>
#include <QHash>

#include <memory>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// QLoggingCategory keeps a pointer to its name, so names live as long as the process.
const QLoggingCategory* categoryNamed(const char* category) {
  static std::mutex mutex;
  static QHash<QByteArray, std::shared_ptr<QByteArray>> names;
  static QHash<QByteArray, std::shared_ptr<QLoggingCategory>> categories;
  // Held across both lookup and insertion, so two threads asking for one name get the same
  // category.
  std::lock_guard lock(mutex);
  const QByteArray key(category);
  auto found = categories.find(key);
  if (found != categories.end()) return found->get();
  // The name sits behind its own shared pointer, so its characters stay in place when the table
  // grows.
  auto name = std::make_shared<QByteArray>(QByteArrayLiteral("com.brevandt.osku.") + key);
  auto made = std::make_shared<QLoggingCategory>(name->constData());
  names.insert(key, name);
  categories.insert(key, made);
  return made.get();
}

}  // namespace

Logger::Logger(const char* category) : category_(categoryNamed(category)) {}

QString formatLogLine(const QString& format, std::initializer_list<LogArg> args) {
  // One pass, so an argument's own text is never scanned for markers.
  const std::vector<LogArg> values(args);
  QString line;
  line.reserve(format.size());
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format.at(i);
    if (c == u'%' && i + 1 < format.size() && format.at(i + 1).isDigit()) {
      const int index = format.at(i + 1).digitValue();
      // Only one digit is read, so "%12" is argument 1 followed by "2". A marker with no matching
      // argument, "%0" included, stays in the text as written.
      if (index >= 1 && index <= static_cast<int>(values.size())) {
        line += values[static_cast<size_t>(index - 1)].text();
        ++i;
        continue;
      }
    }
    line += c;
  }
  return line;
}

void Logger::info(const QString& format, std::initializer_list<LogArg> args) const {
  // qCInfo skips the whole statement when the category's info level is off, so the line is then
  // not even formatted.
  qCInfo((*category_)).noquote() << formatLogLine(format, args);
}

void Logger::error(const QString& format, std::initializer_list<LogArg> args) const {
  qCCritical((*category_)).noquote() << formatLogLine(format, args);
}

}  // namespace platform
