#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace platform {

// The values of a settings file in the plain "[section]" / "key=value" form,
// read verbatim: a value is the text after the first '=' up to the end of its
// line, with the blanks around it removed, so ',', ';', '#', '=', quotes and
// backslashes inside it are ordinary characters. A line whose first non-blank
// character is ';' or '#' is a comment. A value that begins and ends with a
// double quote is the text between those two quotes, kept exactly; that is how
// a value with leading or trailing blanks (or one that itself begins and ends
// with a quote) is written. Lines end with LF or CR LF. A line that is not
// valid UTF-8 is skipped; a key given twice keeps its last value. Keys read
// before any section belong to the section "".
class IniValues {
 public:
  static IniValues parse(const QByteArray& content);

  // The value of key in section, or the empty text when it is missing.
  QString value(const QString& section, const QString& key) const;

 private:
  QHash<QString, QHash<QString, QString>> sections_;
};

}  // namespace platform
