/*
 * Reads INI text line by line into a map of sections, each a map of keys to values, which value()
 * then looks up. A line that fits no known form is skipped and reading goes on. Keys ahead of the
 * first section header are stored under the empty section name.
 */
#include "platform/settings/IniValues.h"

#include "platform/text/Utf8.h"

namespace platform {

namespace {

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

QString withoutBlanks(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

// Strips one outer pair only and knows no escapes: "a"b" becomes a"b, and a lone quote stays as it
// is.
QString unquoted(const QString& value) {
  const QChar quote = QLatin1Char('"');
  if (value.size() >= 2 && value.front() == quote && value.back() == quote) return value.mid(1, value.size() - 2);
  return value;
}

}  // namespace

IniValues IniValues::parse(const QByteArray& content) {
  IniValues values;
  QString section;
  const QList<QByteArray> lines = content.split('\n');
  for (qsizetype index = 0; index < lines.size(); ++index) {
    QByteArray bytes = lines[index];
    if (bytes.endsWith('\r')) bytes.chop(1);
    // A byte-order mark can only open the file.
    const auto decoded = decodeUtf8(bytes, index == 0 ? InitialBom::drop : InitialBom::keep);
    if (!decoded) continue;
    const QString line = withoutBlanks(*decoded);
    if (line.isEmpty() || line.front() == QLatin1Char(';') || line.front() == QLatin1Char('#')) continue;
    if (line.front() == QLatin1Char('[') && line.back() == QLatin1Char(']')) {
      section = withoutBlanks(line.mid(1, line.size() - 2));
      continue;
    }
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // Without a key before the equals sign there is nothing to store.
    if (equals <= 0) continue;
    const QString key = withoutBlanks(line.left(equals));
    if (key.isEmpty()) continue;
    // Only the first equals sign splits, so a=b=c stores b=c. Blanks go before quotes do, which
    // lets a quoted value keep its outer blanks. A repeated key takes the later value.
    values.sections_[section][key] = unquoted(withoutBlanks(line.mid(equals + 1)));
  }
  return values;
}

QString IniValues::value(const QString& section, const QString& key) const {
  const auto found = sections_.constFind(section);
  if (found == sections_.constEnd()) return {};
  return found->value(key);
}

}  // namespace platform
