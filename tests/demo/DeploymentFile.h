#pragma once

#include <QList>
#include <QString>

namespace demo {

struct IniValue {
  QString section;
  QString key;
  QString value;
};

// The template's text with the named keys set to their values; every other
// line is kept exactly as written. A key the template lacks is added to the
// end under its own section header.
QString fillIniTemplate(const QString& templateText, const QList<IniValue>& values);

}  // namespace demo
