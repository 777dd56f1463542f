// One customer check plus one server-list query, through the directory's own
// MySQL client and through MariaDB Connector/C, against a local MariaDB, plain
// and with TLS. Prints the time ratio own / Connector/C for each.
//
// First, without a server: the largest metadata reply the limits allow,
// decoded into entries and sorted by distance (the work done off the GUI
// thread), against parsing the same JSON alone as the reference.
#include "directory/PeerLimits.h"
#include "directory/mysql/MySQLConnection.h"
#include "session/servers/MetadataResponse.h"
#include "session/servers/NearestServer.h"
#include "support/MariaDBServer.h"
#include "support/TestCertificateAuthority.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>
#include <mysql.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

const QString kUser = QStringLiteral("osku_bench");
const QString kPassword = QStringLiteral("bench pass");
const QString kCustomerCheck = QStringLiteral(
    "SELECT 1 FROM qv_masterschema2024_k.mastercustomerall2024 WHERE LOWER(TRIM(UserName)) = LOWER(TRIM('someone')) "
    "LIMIT 1");
const QString kServerList = QStringLiteral(
    "SELECT IPAddress, Country, ServerName, ActiveUsers, CPUStatus, Production FROM "
    "qv_masterschema2024.qv_masterserverlist2024 WHERE Production = 1 AND Production IS NOT NULL ORDER BY CPUStatus ASC");

// The customer 'kid' never matches the checked name 'someone', so the customer check scans and
// finds no row. CPUStatus falls from 100 to 61 as the rows are inserted, the reverse of the order
// kServerList asks for, which leaves the server a real sort. The 40 rows here are the count both
// clients are checked against.
QString directoryRows() {
  QString sql = QStringLiteral("INSERT INTO qv_masterschema2024_k.mastercustomerall2024 (UserName) VALUES ('kid');");
  for (int i = 0; i < 40; ++i) {
    sql += QStringLiteral(
               "INSERT INTO qv_masterschema2024.qv_masterserverlist2024 (IPAddress, Country, ServerName, ActiveUsers, "
               "CPUStatus, Production) VALUES ('10.0.%1.1', 'Country %1', 'Server %1', %1, %2, 1);")
               .arg(i)
               .arg(100 - i);
  }
  return sql;
}

void ownClient(benchmark::State& state) {
  const MySQLConnection connection("127.0.0.1", 6446, kUser, kPassword, "qv_masterschema2024");
  for (auto _ : state) {
    // A new connection per query, as the directory client makes them.
    benchmark::DoNotOptimize(connection.run(kCustomerCheck));
    // The copy takes the settings of the first connection, so the second query needs no arguments
    // repeated.
    const MySQLRows rows = MySQLConnection(connection).run(kServerList);
    if (rows.size() != 40) state.SkipWithError("own client read the wrong rows");
  }
}

// Connects, queries and closes on each call, so that Connector/C pays for a connection per query
// just as ownClient does. Returns the number of rows, which is also 0 when the connection or the
// query fails; for the server list the caller tells that apart by expecting 40. A null ca leaves
// the TLS options unset.
std::size_t connectorQuery(const QString& sql, const char* ca) {
  MYSQL* mysql = mysql_init(nullptr);
  if (ca) {
    const my_bool verify = 1;
    // These options only affect a connection made afterwards, so they come before
    // mysql_real_connect.
    mysql_ssl_set(mysql, nullptr, nullptr, ca, nullptr, nullptr);
    mysql_optionsv(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
  }
  std::size_t count = 0;
  // The temporary byte arrays live until the whole condition is evaluated, so their pointers hold
  // for the length of the call.
  if (mysql_real_connect(mysql, "127.0.0.1", kUser.toUtf8().constData(), kPassword.toUtf8().constData(),
                         "qv_masterschema2024", 6446, nullptr, 0) &&
      mysql_query(mysql, sql.toUtf8().constData()) == 0) {
    // Reads the complete result into client memory, so the loop below counts rows that have
    // already arrived and the transfer is part of the measured time.
    if (MYSQL_RES* result = mysql_store_result(mysql)) {
      while (mysql_fetch_row(result)) ++count;
      mysql_free_result(result);
    }
  }
  // Also needed after a failed connect, since it frees the handle mysql_init allocated.
  mysql_close(mysql);
  return count;
}

void connectorClient(benchmark::State& state, const char* ca) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(connectorQuery(kCustomerCheck, ca));
    if (connectorQuery(kServerList, ca) != 40) state.SkipWithError("Connector/C read the wrong rows");
  }
}

// Keeps the real time per iteration of every benchmark: the median over the
// repetitions when the run has repetitions (reported as an aggregate, with or
// without the single runs), else the one run's mean. Times are in seconds.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  // Files each result under its name before the normal console output. The maps are never cleared,
  // so results of several RunSpecifiedBenchmarks calls add up and main can compare them at the
  // end.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // The function name is what was registered, without suffixes such as the minimum time, so
      // perIteration can look it up as "own/plain".
      const std::string name = run.run_name.function_name;
      // The adjusted time is per iteration in the run's own unit. A run of 2.5 in milliseconds is
      // divided by 1000 and stored as 0.0025.
      const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") medians_[name] = seconds;
      } else if (run.iterations > 0) {
        singles_[name] = seconds;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Zero when the benchmark did not run (filtered out or failed).
  double perIteration(const std::string& name) const {
    if (const auto median = medians_.find(name); median != medians_.end()) return median->second;
    const auto single = singles_.find(name);
    return single == singles_.end() ? 0.0 : single->second;
  }

 private:
  std::map<std::string, double> medians_;
  std::map<std::string, double> singles_;
};

// Builds kMaxServers entries with distinct addresses: n = 300 gives 10.0.1.44. The multipliers
// scatter neighbouring entries over whole degrees, latitude from -90 to 89 and longitude from -180
// to 179, so the sort does not start from an ordered list. For n = 5 the latitude is 185 % 180 -
// 90 = -85.
QByteArray largestMetadataReply() {
  QJsonArray servers;
  for (std::size_t i = 0; i < PeerLimits::kMaxServers; ++i) {
    const int n = static_cast<int>(i);
    servers.append(QJsonObject{{"country_name", QStringLiteral("Country %1").arg(n % 97)},
                               {"region_name", "Region"},
                               {"ip_address", QStringLiteral("10.%1.%2.%3").arg(n / 65536).arg(n / 256 % 256).arg(n % 256)},
                               {"server_name", QStringLiteral("Server %1").arg(n)},
                               {"lattitude", (n * 37 % 180) - 90.0},
                               {"longitude", (n * 53 % 360) - 180.0}});
  }
  const QJsonObject reply{{"success", true}, {"data", QJsonObject{{"servers", servers}}}};
  return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// Decodes afresh in every iteration, so each sort starts from the reply's order and not from an
// already sorted list.
void decodeAndSort(benchmark::State& state, const QByteArray& body) {
  for (auto _ : state) {
    const auto decoded = decodeMetadataResponse(body);
    const auto* response = std::get_if<MetadataResponse>(&decoded);
    if (!response || !response->data) {
      state.SkipWithError("the reply did not decode");
      // Leaves at once, because the code below dereferences the response.
      return;
    }
    std::vector<ServerEntry> entries;
    entries.reserve(response->data->servers.size());
    for (const MetadataServerItem& item : response->data->servers) entries.push_back(serverEntryFrom(item));
    sortByDistance(entries, GeoPosition{52.52, 13.405});
    benchmark::DoNotOptimize(entries.data());
  }
}

// The reference for decodeAndSort: the same bytes, parsed into a document and then dropped.
void parseOnly(benchmark::State& state, const QByteArray& body) {
  for (auto _ : state) benchmark::DoNotOptimize(QJsonDocument::fromJson(body).isObject());
}

void runLargestDirectory(RecordingReporter& reporter) {
  const QByteArray body = largestMetadataReply();
  // The registry is global; clearing it keeps a run to the benchmarks registered just below.
  benchmark::ClearRegisteredBenchmarks();
  benchmark::RegisterBenchmark("largest_directory/decode_and_sort",
                               [body](benchmark::State& state) { decodeAndSort(state, body); })
      ->UseRealTime()
      ->MinTime(1.0);
  benchmark::RegisterBenchmark("largest_directory/json_parse_only",
                               [body](benchmark::State& state) { parseOnly(state, body); })
      ->UseRealTime()
      ->MinTime(1.0);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double work = reporter.perIteration("largest_directory/decode_and_sort");
  const double parse = reporter.perIteration("largest_directory/json_parse_only");
  // Either time is 0 if a filter left its benchmark out, and then there is no ratio to print.
  if (work > 0 && parse > 0) {
    std::printf("largest directory (%zu servers, %lld bytes): decode + sort %.2f ms, JSON parse alone %.2f ms, "
                "ratio %.2f\n",
                PeerLimits::kMaxServers, static_cast<long long>(body.size()), work * 1e3, parse * 1e3, work / parse);
  }
}

std::string ca;

// Measures both clients against a server of its own, which lives until the function returns. A
// null tls selects the plain mode. The setup steps stop at the first failure, and rows go in only
// after their tables exist.
bool runPhase(const char* mode, const testsupport::MariaDBServer::TlsFiles* tls, RecordingReporter& reporter) {
  testsupport::MariaDBServer server(tls);
  ca = tls ? tls->caCertificate.toStdString() : std::string();
  if (!server.isRunning() || !server.createDirectoryTables() || !server.createDirectoryAccount(kUser, kPassword) ||
      !server.runSql(directoryRows())) {
    std::fprintf(stderr, "MariaDB did not start: %s\n", qPrintable(server.failure()));
    return false;
  }
  // Warm the server (thread cache, buffer pool) so neither client pays for it.
  for (int i = 0; i < 100; ++i) {
    MySQLConnection("127.0.0.1", 6446, kUser, kPassword, "qv_masterschema2024").run(kServerList);
    connectorQuery(kServerList, tls ? ca.c_str() : nullptr);
  }
  benchmark::ClearRegisteredBenchmarks();
  // Wall time, since much of a query is spent waiting for the server, which CPU time would not
  // show.
  benchmark::RegisterBenchmark((std::string("own/") + mode).c_str(), ownClient)->UseRealTime()->MinTime(2.0);
  benchmark::RegisterBenchmark((std::string("connector_c/") + mode).c_str(),
                               [tls](benchmark::State& state) { connectorClient(state, tls ? ca.c_str() : nullptr); })
      ->UseRealTime()
      ->MinTime(2.0);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  // Takes the benchmark flags, such as filters and repetitions, before the first run.
  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  runLargestDirectory(reporter);
  testsupport::TestCertificateAuthority authority;
  // Stays in scope until main ends, so it covers both phases; ownClient is handed no certificate
  // of its own.
  testsupport::TrustedCaScope trust(authority.caCertificate());
  const testsupport::MariaDBServer::TlsFiles files{authority.caCertificate(), authority.serverCertificate(),
                                                   authority.serverKey()};
  // The phases run one after the other, and a failed plain phase skips the TLS one.
  if (!runPhase("plain", nullptr, reporter) || !runPhase("tls", &files, reporter)) return 1;

  for (const char* mode : {"plain", "tls"}) {
    const double own = reporter.perIteration(std::string("own/") + mode);
    const double connector = reporter.perIteration(std::string("connector_c/") + mode);
    if (own <= 0 || connector <= 0) {
      std::printf("%-5s not measured\n", mode);
      continue;
    }
    // Times are kept in seconds and printed in milliseconds. With own at 0.003 and the connector
    // at 0.002 the ratio is 1.50, so a value above 1 means the own client is slower.
    std::printf("%-5s own %.3f ms, Connector/C %.3f ms, ratio own/Connector/C %.2f\n", mode, own * 1e3,
                connector * 1e3, own / connector);
  }
  return 0;
}
