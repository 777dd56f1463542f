/*
 * Rewrites an INI text line by line, tracking the current section, and appends the values that
 * found no matching line.
 */
#include "demo/DeploymentFile.h"

#include <QStringList>


namespace demo {

QString fillIniTemplate(const QString& templateText, const QList<IniValue>& values) {
  QStringList lines = templateText.split(u'\n');
  QList<bool> written(values.size(), false);
  QString section;
  for (QString& line : lines) {
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
      section = trimmed.mid(1, trimmed.size() - 2).trimmed();
      continue;
    }
    const qsizetype equals = trimmed.indexOf(u'=');
    // An index of -1 means no equals sign and 0 means an empty key; neither line can match, so
    // both stay as they are.
    if (equals <= 0 || trimmed.startsWith(u';') || trimmed.startsWith(u'#')) continue;
    const QString key = trimmed.left(equals).trimmed();
    for (qsizetype i = 0; i < values.size(); ++i) {
      if (values[i].section == section && values[i].key == key) {
        line = key + u'=' + values[i].value;
        written[i] = true;
      }
    }
  }
  // Text ending in a newline splits into a last empty element; without this removal the final join
  // would add a blank line.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  for (qsizetype i = 0; i < values.size(); ++i) {
    if (written[i]) continue;
    lines << QString() << u'[' + values[i].section + u']' << values[i].key + u'=' + values[i].value;
  }
  return lines.join(u'\n') + u'\n';
}

}  // namespace demo
