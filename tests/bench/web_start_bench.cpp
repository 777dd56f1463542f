// Network cost of a normal start: the session manager fetches the news, the
// server list, the address echo and the geolocation from one web services
// host (a real nginx, HTTP/1.1 with keep-alive, TLS 1.3) that sits behind a
// proxy adding a 40 ms round trip. For each start: the connections made and
// the TLS handshakes begun (ClientHellos), typed -> list and typed -> nearest
// server. Each start is a process of its own (web_start_once), so none finds
// a connection an earlier one left open. With --reference, a second build's
// web_start_once takes turns with this build's, so both see the same load.
// Not a test: it asserts nothing.
//
//   cmake --build build --target web_start_bench web_start_once
//   /work/tools/nsrun build/tests/bench/web_start_bench [--runs 5] [--reference other/build/tests/bench/web_start_once]
//
// It uses ports 8443 (the proxy, where Osku looks for the API) and 8444
// (nginx), taking their peer locks; run it where those are free, e.g. in a
// network namespace of its own. A reference build gets web_start_once by
// copying web_start_once.cpp into its tests/bench and adding the same target.
#include "bench/DelayingProxy.h"
#include "support/NginxServer.h"
#include "support/TestCertificateAuthority.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr quint16 kApiPort = 8443;
constexpr quint16 kNginxPort = 8444;
constexpr auto kOneWay = 20ms;

struct Start {
  int connections = 0;
  int handshakes = 0;
  double typedToList = 0;
  double typedToNearest = 0;
};

QByteArray deployment() {
  QByteArray keyTable("bench-key");
  for (char& byte : keyTable) byte = static_cast<char>(byte ^ 0x21);
  return "[api]\nhost=127.0.0.1\n[location]\necho=https://127.0.0.1:8443/\nhost=127.0.0.1:8443\nkey_table=" +
         keyTable.toHex() + "\nkey_byte=33\n";
}

void serve(testsupport::NginxServer& web) {
  web.serve(QStringLiteral("metadata.json"),
            R"({"success":true,"data":{"servers":[)"
            R"({"country_name":"Germany","region_name":"Berlin","ip_address":"10.0.0.1","server_name":"Berlin","lattitude":52.5,"longitude":13.4},)"
            R"({"country_name":"Finland","region_name":"Uusimaa","ip_address":"10.0.0.2","server_name":"Helsinki","lattitude":60.2,"longitude":24.9}]}})");
  web.serve(QStringLiteral("echo.txt"), "127.0.0.1\n");
  web.serve(QStringLiteral("geo.txt"), "52.52,13.405\n");
}

std::optional<Start> startOnce(const QString& program, const QString& deploymentFile, const QString& caFile,
                               DelayingProxy& proxy) {
  QTemporaryDir home;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    environment.insert(QString::fromLatin1(name), home.path());
  }
  environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  environment.insert(QStringLiteral("OSKU_DEPLOYMENT"), deploymentFile);
  environment.insert(QStringLiteral("SSL_CERT_FILE"), caFile);
  environment.insert(QStringLiteral("SSL_CERT_DIR"), caFile + QStringLiteral(".no-such-folder"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  const int connectionsBefore = proxy.connections();
  const int handshakesBefore = proxy.clientHellos();
  QProcess once;
  once.setProcessEnvironment(environment);
  once.start(program, {});
  // The proxy lives on this thread: the event loop runs while the start does.
  QEventLoop loop;
  QObject::connect(&once, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&once, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
  loop.exec();
  const QString output = QString::fromUtf8(once.readAllStandardOutput());
  const auto times =
      QRegularExpression(QStringLiteral("typed-to-list (\\d+) typed-to-nearest (\\d+)")).match(output);
  if (!times.hasMatch()) {
    std::fprintf(stderr, "%s: %s %s\n", qPrintable(program), qPrintable(output),
                 qPrintable(QString::fromUtf8(once.readAllStandardError())));
    return std::nullopt;
  }
  return Start{proxy.connections() - connectionsBefore, proxy.clientHellos() - handshakesBefore,
               times.captured(1).toDouble(), times.captured(2).toDouble()};
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Summary {
  double connections, handshakes, list, nearest;
};

Summary summarise(const std::vector<Start>& starts) {
  std::vector<double> connections, handshakes, list, nearest;
  for (const Start& start : starts) {
    connections.push_back(start.connections);
    handshakes.push_back(start.handshakes);
    list.push_back(start.typedToList);
    nearest.push_back(start.typedToNearest);
  }
  return {median(connections), median(handshakes), median(list), median(nearest)};
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Starts per build."), QStringLiteral("n"),
                                QStringLiteral("5"));
  const QCommandLineOption reference(QStringLiteral("reference"), QStringLiteral("Another build's web_start_once."),
                                     QStringLiteral("path"));
  parser.addHelpOption();
  parser.addOptions({runs, reference});
  parser.process(app);

  testsupport::TestCertificateAuthority authority;
  testsupport::NginxServer web(authority, kNginxPort);
  if (!web.ok()) {
    std::fprintf(stderr, "nginx did not start: %s\n", qPrintable(web.failure()));
    return 1;
  }
  serve(web);
  DelayingProxy proxy(kApiPort, kNginxPort, kOneWay);
  if (!proxy.isListening()) {
    std::fprintf(stderr, "the proxy cannot listen on 127.0.0.1:%d\n", kApiPort);
    return 1;
  }
  QTemporaryDir folder;
  const QString deploymentFile = folder.filePath(QStringLiteral("deployment.ini"));
  QFile file(deploymentFile);
  if (!file.open(QIODevice::WriteOnly) || file.write(deployment()) < 0) return 1;
  file.close();

  struct Build {
    QString label;
    QString program;
    std::vector<Start> starts;
  };
  std::vector<Build> builds{{QStringLiteral("this build"), QCoreApplication::applicationDirPath() + "/web_start_once", {}}};
  if (parser.isSet(reference)) {
    builds.push_back({QStringLiteral("reference"), QFileInfo(parser.value(reference)).absoluteFilePath(), {}});
  }
  const int count = std::max(1, parser.value(runs).toInt());
  for (int run = 1; run <= count; ++run) {
    for (Build& build : builds) {
      const auto start = startOnce(build.program, deploymentFile, authority.caCertificate(), proxy);
      if (!start) return 1;
      build.starts.push_back(*start);
      std::printf("run %d %-10s connections %d, handshakes %d, typed -> list %.0f ms, typed -> nearest %.0f ms\n", run,
                  qPrintable(build.label), start->connections, start->handshakes, start->typedToList,
                  start->typedToNearest);
      std::fflush(stdout);
    }
  }
  std::printf("median over %d starts, 4 requests each, %lld ms round trip:\n", count,
              static_cast<long long>((kOneWay * 2).count()));
  for (const Build& build : builds) {
    const Summary summary = summarise(build.starts);
    std::printf("%-10s connections %.1f, handshakes %.1f, typed -> list %.0f ms, typed -> nearest %.0f ms\n",
                qPrintable(build.label), summary.connections, summary.handshakes, summary.list, summary.nearest);
  }
  if (builds.size() == 2) {
    const Summary mine = summarise(builds[0].starts);
    const Summary other = summarise(builds[1].starts);
    std::printf("ratio      typed -> list %.3f, typed -> nearest %.3f\n", mine.list / other.list,
                mine.nearest / other.nearest);
  }
  return 0;
}
