// The one-command demo: Osku against a complete deployment on loopback.
#include "demo/DemoRun.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// Turns the command line into DemoOptions and hands over to runDemo, whose result becomes the exit
// code. The application object comes first because the parser reads its arguments and the demo's
// Qt objects rely on it.
int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Starts a database, web services and a remote desktop on 127.0.0.1, runs Osku against them and stops "
      "everything when Osku quits."));
  parser.addHelpOption();
  const QCommandLineOption screenshot(
      QStringLiteral("screenshot"),
      QStringLiteral("Without a display: where to write the picture of the main window once the server list is in."),
      QStringLiteral("file"), QDir::tempPath() + QStringLiteral("/osku-demo-window.png"));
  const QCommandLineOption signedOut(
      QStringLiteral("signed-out"),
      QStringLiteral("Without a display: start Osku signed out (for a driver such as xdotool) instead of with the "
                     "demo user remembered."));
  // The default path is fixed at build time from the build folder, so the option is needed only
  // for another binary.
  const QCommandLineOption program(QStringLiteral("osku"), QStringLiteral("The Osku program to run."),
                                   QStringLiteral("path"), QStringLiteral(OSKU_TEST_BINARY_DIR "/osku"));
  parser.addOptions({screenshot, signedOut, program});
  // Ends the process itself for --help or an unknown option, before anything has been started.
  parser.process(app);

  // The values follow the order of the DemoOptions fields. A relative screenshot path is resolved
  // against the current folder: out.png given in /work becomes /work/out.png.
  return demo::runDemo(demo::DemoOptions{parser.value(program),
                                         QStringLiteral(OSKU_TEST_SOURCE_DIR "/deploy/demo.ini"),
                                         QFileInfo(parser.value(screenshot)).absoluteFilePath(),
                                         parser.isSet(signedOut)});
}
