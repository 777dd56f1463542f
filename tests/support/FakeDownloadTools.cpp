/*
 * Writes a small package and a script of replacement shell functions, then points BASH_ENV at the
 * script, so that a non-interactive bash started with this environment reads it first. Empty
 * marker files steer the functions: a test creates one, and a later download looks for it. What
 * the downloads did comes back through the log and the sleeper file.
 */
#include "support/FakeDownloadTools.h"

#include "support/RuntimeSetupFixture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace testsupport {

namespace {

QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

FakeDownloadTools::FakeDownloadTools(const RuntimeSetupFixture& fixture)
    : folder_(fixture.scratch() + QStringLiteral("/download-tools")) {
  QDir().mkpath(folder_);
  QTemporaryDir tree;
  writeFile(tree.filePath(QStringLiteral("Payload/opt/X11/bin/Xquartz")),
            fixture.displayServerScript(fixture.fakeServerCommand()));
  QProcess tar;
  tar.setWorkingDirectory(tree.path());
  // tar runs inside the tree so that entries begin with "Payload/"; it has to finish before the
  // constructor returns, as the tree is deleted then.
  tar.start(QStringLiteral("tar"), {QStringLiteral("-cf"), path("package.tar"), QStringLiteral("Payload")});
  tar.waitForFinished(30000);

  // The target path must be curl's third argument. 22 is the code real curl gives for an HTTP
  // error under --fail. With both fail and hold-next present, a download swaps hold-next for hold
  // and fails, so the following one waits.
  writeFile(path("tools.sh"),
            QStringLiteral("curl() {\n"
                           "  echo \"begin $$\" >> '%1'\n"
                           "  if [ -e '%2' ]; then sleep 600 & echo $! > '%3'; wait $!; fi\n"
                           "  sleep 0.3\n"
                           "  echo \"end $$\" >> '%1'\n"
                           "  if [ -e '%4' ]; then\n"
                           "    if [ -e '%6' ]; then rm -f '%6'; : > '%2'; fi\n"
                           "    return 22\n"
                           "  fi\n"
                           "  cp '%5' \"$3\"\n"
                           "}\n"
                           "pkgutil() { mkdir -p \"$3\" && tar -xf \"$2\" -C \"$3\"; }\n")
                .arg(log(), hold(), sleeper(), path("fail"), path("package.tar"), path("hold-next"))
                .toUtf8());
  qputenv("BASH_ENV", QFile::encodeName(path("tools.sh")));
}

FakeDownloadTools::~FakeDownloadTools() { qunsetenv("BASH_ENV"); }

void FakeDownloadTools::failDownloads() const { writeFile(path("fail"), ""); }

void FakeDownloadTools::holdAfterTheNextFailure() const { writeFile(path("hold-next"), ""); }

QStringList FakeDownloadTools::logLines() const { return readText(log()).split(u'\n', Qt::SkipEmptyParts); }

// A file not yet written reads as empty text, which converts to 0.
qint64 FakeDownloadTools::sleeperId() const { return readText(sleeper()).trimmed().toLongLong(); }

}  // namespace testsupport
