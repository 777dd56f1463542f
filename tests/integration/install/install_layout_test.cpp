// `cmake --install` of this build into a temporary prefix: the program, its
// resources where it looks for them, and a desktop entry with its icon where
// a freedesktop desktop finds them.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Both macros must expand to string literals, since QStringLiteral accepts nothing else.
const QString kSource = QStringLiteral(OSKU_TEST_SOURCE_DIR);
const QString kBuild = QStringLiteral(OSKU_TEST_BINARY_DIR);

struct Finished {
  // Stays -1 when the program did not start, ran out of time or crashed, so a comparison with 0
  // fails in each of these cases.
  int exitCode = -1;
  QString output;
};

// Blocks until the program ends. Standard output and standard error come back as one text, so a
// failed check can print both.
Finished run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  Finished finished;
  // False after two minutes, and also when the program could not be started. The output is then
  // left empty, and the destructor of QProcess kills a child that still runs.
  if (!process.waitForFinished(120000)) return finished;
  finished.output = QString::fromLocal8Bit(process.readAll());
  // QProcess gives a meaningful exit code only after a normal exit; after a crash the output is
  // kept and the code stays -1.
  if (process.exitStatus() == QProcess::NormalExit) finished.exitCode = process.exitCode();
  return finished;
}

// A file that cannot be opened reads as empty, so two missing files compare equal. A comparison
// needs separate proof that one side has content.
QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One installation for the whole program.
class InstallLayoutTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = std::make_unique<QTemporaryDir>();
    installation_ = run(QStringLiteral("cmake"), {QStringLiteral("--install"), kBuild, QStringLiteral("--prefix"),
                                                  prefix_->path()});
  }
  static void TearDownTestSuite() { prefix_.reset(); }

  void SetUp() override {
    // The assertion is fatal and sits here rather than in the suite's set-up, so a failed
    // installation stops each test before its body and prints cmake's output.
    ASSERT_EQ(installation_.exitCode, 0) << installation_.output.toStdString();
  }

  static QString installed(const QString& relative) { return prefix_->path() + u'/' + relative; }

  static inline std::unique_ptr<QTemporaryDir> prefix_;
  static inline Finished installation_;
};

TEST_F(InstallLayoutTest, ProgramAndResourcesLandWhereTheProgramLooks) {
  const QFileInfo program(installed(QStringLiteral("bin/osku")));
  EXPECT_TRUE(program.isFile() && program.isExecutable());

  // The program looks for its resources in <program>/../share/osku.
  const QString resources = program.absoluteDir().absoluteFilePath(QStringLiteral("../share/osku"));
  for (const QString& name : {QStringLiteral("Logo.png"), QStringLiteral("deployment.ini"),
                              QStringLiteral("Osku_launcher1.gif")}) {
    const QString source = kSource + QStringLiteral("/resources/") + name;
    if (!QFileInfo::exists(source)) continue;  // not part of this tree yet
    EXPECT_EQ(contents(resources + u'/' + name), contents(source)) << name.toStdString();
  }
  // The loop skips a name that is absent from the source tree, so this check is what makes the
  // logo compulsory.
  EXPECT_FALSE(contents(resources + QStringLiteral("/Logo.png")).isEmpty());
}

TEST_F(InstallLayoutTest, BundledToolsKeepTheirExecutableBits) {
  const QString bundled = kSource + QStringLiteral("/resources/OskuRuntime");
  if (!QFileInfo::exists(bundled)) GTEST_SKIP() << "no bundled runtime in this tree";
  int executables = 0;
  QDirIterator files(bundled, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QFileInfo source(files.next());
    // Maps a source file to its installed place: opt/X11/bin/Xquartz below the bundled folder is
    // expected at share/osku/OskuRuntime/opt/X11/bin/Xquartz below the prefix.
    const QFileInfo copy(installed(QStringLiteral("share/osku/OskuRuntime/") +
                                   QDir(bundled).relativeFilePath(source.filePath())));
    ASSERT_TRUE(copy.exists()) << copy.filePath().toStdString();
    EXPECT_EQ(copy.isExecutable(), source.isExecutable()) << copy.filePath().toStdString();
    if (copy.isExecutable()) ++executables;
  }
  // With no executable on either side the comparisons above would all agree, so at least one is
  // required.
  EXPECT_GT(executables, 0);
  EXPECT_TRUE(QFileInfo(installed(QStringLiteral("share/osku/OskuRuntime/opt/X11/bin/Xquartz"))).isExecutable());
}

TEST_F(InstallLayoutTest, DesktopEntryStartsTheProgramWithTheLogoAsIcon) {
  const QString entry = installed(QStringLiteral("share/applications/osku.desktop"));
  ASSERT_TRUE(QFileInfo::exists(entry));
  QSettings desktop(entry, QSettings::IniFormat);
  desktop.beginGroup(QStringLiteral("Desktop Entry"));
  EXPECT_EQ(desktop.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
  EXPECT_EQ(desktop.value(QStringLiteral("Name")).toString(), QStringLiteral("Osku"));
  const QString exec = desktop.value(QStringLiteral("Exec")).toString();
  // The first word of Exec is taken as the program: "osku %U" would give bin/osku.
  EXPECT_TRUE(QFileInfo(installed(QStringLiteral("bin/") + exec.section(u' ', 0, 0))).isExecutable()) << exec.toStdString();

  // The icon theme lookup finds <Icon>.png in a size folder that matches the image.
  const QString iconName = desktop.value(QStringLiteral("Icon")).toString();
  const QImage logo(kSource + QStringLiteral("/resources/Logo.png"));
  ASSERT_FALSE(logo.isNull());
  // A logo of 256 by 256 pixels with the icon name osku would be expected at
  // share/icons/hicolor/256x256/apps/osku.png.
  const QString iconPath = installed(QStringLiteral("share/icons/hicolor/%1x%2/apps/%3.png")
                                         .arg(logo.width())
                                         .arg(logo.height())
                                         .arg(iconName));
  EXPECT_EQ(contents(iconPath), contents(kSource + QStringLiteral("/resources/Logo.png"))) << iconPath.toStdString();

  if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
    // Skipping here ends the test, but the checks above have run and their failures still count.
    GTEST_SKIP() << "desktop-file-validate is not installed";
  }
  const Finished validation = run(QStringLiteral("desktop-file-validate"), {entry});
  EXPECT_EQ(validation.exitCode, 0) << validation.output.toStdString();
  // The validator can print warnings and still exit with 0, so its silence is checked as well.
  EXPECT_TRUE(validation.output.trimmed().isEmpty()) << "warnings: " << validation.output.toStdString();
}

}  // namespace
