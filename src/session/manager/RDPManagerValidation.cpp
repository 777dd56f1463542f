// Checks of the typed server address and of the client path.
#include "session/manager/RDPManager.h"

#include "platform/files/FileTests.h"
#include "platform/files/Folders.h"
#include "platform/system/UserAccount.h"
#include "runtime/OskuBundledRuntime.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace {

bool matchesWhole(const QString& text, const char* pattern) {
  // The patterns carry their own ^ and $; "$" must not match before a final line break.
  static thread_local QHash<const char*, QRegularExpression> cache;
  auto found = cache.find(pattern);
  if (found == cache.end()) {
    found = cache.insert(pattern, QRegularExpression(QString::fromLatin1(pattern),
                                                     QRegularExpression::DontCaptureOption));
  }
  const QRegularExpressionMatch match = found->match(text);
  return match.hasMatch() && match.capturedStart() == 0 && match.capturedLength() == text.size();
}

// "~" and "~/..." name the home folder, "~name" and "~name/..." the home
// folder of the user called name; a name the account database does not know
// stays as typed.
QString expandedTilde(const QString& path) {
  if (!path.startsWith(u'~')) return path;
  const qsizetype slash = path.indexOf(u'/');
  const qsizetype nameEnd = slash < 0 ? path.size() : slash;
  const QString userName = path.mid(1, nameEnd - 1);
  if (userName.isEmpty()) return platform::Folders::home() + path.mid(nameEnd);
  const std::optional<QString> home = platform::homeFolderOf(userName);
  return home ? *home + path.mid(nameEnd) : path;
}

// Path standardisation: a leading "~" expands as above, doubled separators and
// "." components collapse, ".." resolves in absolute paths, a trailing "/"
// goes, and a leading "/private" is dropped when the shorter path exists.
QString standardizedPath(const QString& input) {
  QString path = expandedTilde(input);
  if (path.startsWith(u'/')) {
    path = QDir::cleanPath(path);
  } else {
    // Relative paths keep their ".." components.
    QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    path = parts.join(u'/');
  }
  const QString privatePrefix = QStringLiteral("/private/");
  if (path.startsWith(privatePrefix)) {
    const QString shorter = path.mid(privatePrefix.size() - 1);
    if (platform::exists(shorter)) path = shorter;
  }
  return path;
}

}  // namespace

bool RDPManager::isValidServerAddress(const QString& address) {
  const QString trimmed = address.trimmed();
  if (trimmed.isEmpty()) return false;

  if (matchesWhole(trimmed, R"(^(\d{1,3}\.){3}\d{1,3}$)")) {
    const QStringList pieces = trimmed.split(u'.', Qt::SkipEmptyParts);
    if (pieces.size() != 4) return false;
    for (const QString& piece : pieces) {
      bool ok = false;
      const int value = piece.toInt(&ok, 10);
      if (!ok || value < 0 || value > 255) return false;
    }
    return true;
  }
  if (matchesWhole(trimmed, R"(^([0-9a-fA-F]{0,4}:){2,7}[0-9a-fA-F]{0,4}$)")) return true;
  return matchesWhole(trimmed,
                      R"(^[a-zA-Z0-9]([a-zA-Z0-9\-]{0,61}[a-zA-Z0-9])?(\.[a-zA-Z]{2,})+$)");
}

bool RDPManager::holdsControlCharacters(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) {
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
  });
}

bool RDPManager::isValidFreeRDPPath(const QString& path) {
  const QString trimmed = path.trimmed();
  if (trimmed.isEmpty()) return false;
  static const QString forbidden = QStringLiteral(";|&<>`$\n");
  for (const QChar c : trimmed) {
    if (forbidden.contains(c) || c == QChar(u'\0')) return false;
  }

  const QString standardized = standardizedPath(trimmed);
  if (!platform::isExecutable(standardized)) return false;

  for (const QString& prefix : OskuBundledRuntime::allowedFreeRDPPathPrefixes()) {
    // The folder keeps its "/" so that a sibling named like it does not pass.
    const QString folder = standardizedPath(prefix) + u'/';
    if (standardized.startsWith(folder)) return true;
  }
  return false;
}
