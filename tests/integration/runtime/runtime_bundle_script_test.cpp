#include "platform/FileTests.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kScript = QStringLiteral(OSKU_TEST_SOURCE_DIR "/Extras/bundle_runtime.sh");

struct ScriptRun {
  int exitCode = -1;
  QString errors;
};

ScriptRun runScript(const QString& output, const QProcessEnvironment& environment) {
  QProcess script;
  script.setProcessEnvironment(environment);
  script.start(QStringLiteral("/bin/bash"), {kScript, output});
  if (!script.waitForFinished(60000)) return {};
  return {script.exitCode(), QString::fromUtf8(script.readAllStandardError())};
}

QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(BundleRuntimeScript, CopiesTheMachinesToolsAndAddsADisplayServer) {
  QTemporaryDir folder;
  const QString out = folder.filePath(QStringLiteral("OskuRuntime"));
  const ScriptRun run = runScript(out, QProcessEnvironment::systemEnvironment());
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

  EXPECT_EQ(contents(out + QStringLiteral("/bin/xfreerdp")), contents(QStringLiteral("/usr/bin/xfreerdp")));
  EXPECT_EQ(contents(out + QStringLiteral("/bin/xhost")), contents(QStringLiteral("/usr/bin/xhost")));
  EXPECT_EQ(contents(out + QStringLiteral("/opt/X11/bin/xhost")), contents(QStringLiteral("/usr/bin/xhost")));
  // The display server copies the desktop's cookie with it.
  EXPECT_EQ(contents(out + QStringLiteral("/opt/X11/bin/xauth")), contents(QStringLiteral("/usr/bin/xauth")));
  for (const char* tool : {"bin/xfreerdp", "bin/xhost", "opt/X11/bin/xhost", "opt/X11/bin/xauth", "opt/X11/bin/Xquartz"}) {
    EXPECT_TRUE(platform::isExecutable(out + u'/' + QLatin1String(tool))) << tool;
  }
  const QByteArray server = contents(out + QStringLiteral("/opt/X11/bin/Xquartz"));
  EXPECT_TRUE(server.contains("exec Xvfb")) << server.toStdString();
  EXPECT_TRUE(server.contains("exec Xephyr")) << server.toStdString();

  // Running it again replaces the folder whole and leaves no staging folder behind.
  QFile::remove(out + QStringLiteral("/bin/xhost"));
  ASSERT_EQ(runScript(out, QProcessEnvironment::systemEnvironment()).exitCode, 0);
  EXPECT_TRUE(platform::isExecutable(out + QStringLiteral("/bin/xhost")));
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{QStringLiteral("OskuRuntime")});
}

TEST(BundleRuntimeScript, MissingClientFailsClearlyAndWritesNothing) {
  // A PATH with the shell tools the script needs, but without xfreerdp.
  QTemporaryDir tools;
  for (const char* tool : {"dirname", "mkdir", "mktemp", "cp", "cat", "chmod", "rm", "mv", "xhost"}) {
    const QString target = QStringLiteral("/usr/bin/") + QLatin1String(tool);
    const QString source = platform::exists(target) ? target : QStringLiteral("/bin/") + QLatin1String(tool);
    ASSERT_TRUE(QFile::link(source, tools.filePath(QLatin1String(tool)))) << tool;
  }
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("PATH"), tools.path());

  QTemporaryDir folder;
  const QString out = folder.filePath(QStringLiteral("OskuRuntime"));
  const ScriptRun run = runScript(out, environment);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_TRUE(run.errors.contains(QStringLiteral("xfreerdp (the FreeRDP X11 client) is not installed")))
      << run.errors.toStdString();
  EXPECT_FALSE(platform::exists(out));
}

}  // namespace
