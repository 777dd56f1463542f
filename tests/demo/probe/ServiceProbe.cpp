/*
 * Checks the running deployment through the application's own client classes and prints one line
 * per check. The first checks ask the database, the metadata API and the downloads one at a time;
 * the last drives an RDPManager through sign-in, server choice, news and three remote desktop
 * sessions. Callbacks fill a local answer while waitUntil waits with a time limit, so a silent
 * service becomes a failed check instead of a hang. Expected values come from DemoServers.h and
 * the texts in DemoWebContent.cpp.
 */
#include "demo/probe/ServiceProbe.h"

#include "demo/DemoServers.h"
#include "demo/DemoWebContent.h"
#include "directory/OskuAPISession.h"
#include "directory/OskuDBClient.h"
#include "platform/settings/Deployment.h"
#include "session/manager/RDPManager.h"
#include "session/servers/LookupSession.h"
#include "session/servers/MetadataRequest.h"
#include "session/servers/MetadataResponse.h"
#include "support/OtherUserCommandLines.h"
#include "support/TestEnvironment.h"
#include "support/launch/RecordingSessionToolbar.h"

#include <QCoreApplication>
#include <QUrl>

#include <cstdio>
#include <optional>

namespace demo {

namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;

// A template because the two lists are arrays of different lengths, 4 and 3.
template <typename Servers>
QStringList namesOf(const Servers& servers) {
  QStringList names;
  for (const DemoServer& server : servers) names.append(displayName(server));
  return names;
}

// The directory list the database gives user, or the error's text.
QString databaseList(const QString& user, const QString& password) {
  std::optional<QString> answer;
  OskuDBClient::shared().fetchServers(user, password, [&answer](const OskuDBResult& result) {
    QString text;
    if (const auto* rows = std::get_if<std::vector<OskuDBServerRow>>(&result)) {
      QStringList names;
      for (const auto& row : *rows) names.append(row.displayName());
      text = names.join(QStringLiteral(", "));
    } else {
      text = QStringLiteral("error: ") + std::get<OskuDBError>(result).errorDescription();
    }
    // The text is built first and then assigned in the application object's thread, so the wait
    // below does not race with a callback from another thread.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&answer, text] { answer = text; });
  });
  waitUntil([&] { return answer.has_value(); }, 30s);
  // On a timeout this text stands in for the list; it equals no expected list, so the check fails
  // and shows why.
  return answer.value_or(QStringLiteral("no answer"));
}

// A plain GET on the lookups' session: the status and the body.
std::pair<int, QByteArray> fetch(const QUrl& url) {
  std::optional<URLTaskResult> answer;
  LookupSession::get(url, [&answer](const URLTaskResult& result) { answer = result; });
  waitUntil([&] { return answer.has_value(); }, 30s);
  // Status 0 stands for both a failed request and no answer in time. Callers ask for 200, so
  // either one fails their check.
  if (!answer || answer->error) return {0, answer && answer->error ? answer->error->toUtf8() : QByteArray()};
  return {answer->statusCode.value_or(0), answer->data.value_or(QByteArray())};
}

QStringList newsTitles(const RDPManager& manager) {
  QStringList titles;
  for (const auto& item : manager.news()) titles.append(item.title);
  return titles;
}

}  // namespace

// One failure keeps allPassed_ false for good, whatever passes later. Each line is flushed at
// once, so progress shows during the long waits.
void ServiceProbe::report(const QString& check, bool passed, const QString& detail) {
  allPassed_ = allPassed_ && passed;
  std::fprintf(stdout, "probe: %s: %s (%s)\n", check.toUtf8().constData(), passed ? "ok" : "FAILED",
               detail.toUtf8().constData());
  std::fflush(stdout);
}

// The single services come before the manager that combines them, so a broken service shows up
// under its own name first. A failure does not skip the later checks.
bool ServiceProbe::run() {
  checkDatabase();
  checkMetadataServers();
  checkDownloads();
  checkManagerRoad();
  return allPassed_;
}

// Each list is compared as one joined string, so order counts as well as content: the customer's
// must begin "Norway - Oslo Junior 1, Sweden - Stockholm Junior 2".
void ServiceProbe::checkDatabase() {
  const QString customer = databaseList(kDemoUser, kDemoPassword);
  report(QStringLiteral("database list for the demo customer"),
         customer == namesOf(kSecondSchemaServers).join(QStringLiteral(", ")), customer);
  // Any name but kDemoUser will do here, since only that one belongs to the second schema.
  const QString visitor = databaseList(QStringLiteral("visitor"), QStringLiteral("any"));
  report(QStringLiteral("database list for anyone else"),
         visitor == namesOf(kFirstSchemaServers).join(QStringLiteral(", ")), visitor);
}

void ServiceProbe::checkMetadataServers() {
  // The base the session manager builds from the deployment's API host.
  const auto request = metadataRequest(QStringLiteral("https://%1:8443/api").arg(platform::Deployment::current().apiHost));
  std::optional<URLTaskResult> answer;
  if (request) OskuAPISession::shared().get(*request, [&answer](const URLTaskResult& result) { answer = result; });
  waitUntil([&] { return answer.has_value(); }, 30s);
  // Stays -1 when no usable answer came, which the report line keeps apart from a valid but empty
  // list with 0 servers.
  int servers = -1;
  if (answer && answer->data) {
    const auto decoded = decodeMetadataResponse(*answer->data);
    if (const auto* response = std::get_if<MetadataResponse>(&decoded); response && response->data) {
      servers = static_cast<int>(response->data->servers.size());
    }
  }
  // The 5 matches the rows in metadata() in DemoWebContent.cpp and not the 4 of the first database
  // schema.
  report(QStringLiteral("metadata API"), servers == 5,
         answer && answer->error ? *answer->error : QStringLiteral("%1 servers").arg(servers));
}

void ServiceProbe::checkDownloads() {
  const platform::Deployment& deployment = platform::Deployment::current();
  const auto [supportStatus, supportBody] = fetch(QUrl(deployment.supportPageUrl()));
  report(QStringLiteral("support page"), supportStatus == 200 && supportBody.contains("Osku support"),
         QStringLiteral("status %1").arg(supportStatus));
  // kDiskImagePath has no leading slash, so one is put between host and path.
  const auto [imageStatus, imageBody] =
      fetch(QUrl(QStringLiteral("https://") + deployment.diskImageDownloadHost + u'/' + kDiskImagePath));
  report(QStringLiteral("disk image"), imageStatus == 200 && !imageBody.isEmpty(),
         QStringLiteral("status %1, %2 bytes").arg(imageStatus).arg(imageBody.size()));
}

void ServiceProbe::checkManagerRoad() {
  // Declared before the manager, so it is destroyed after it.
  testsupport::RecordingSessionToolbar toolbar;
  auto manager = RDPManager::create();
  // What the demo left remembered for Osku (nothing when it starts signed
  // out). The password comes once the secret service has answered.
  if (manager->username() == kDemoUser) waitUntil([&] { return manager->password() == kDemoPassword; }, 10s);
  // Both parts must match. A user name without its password fails the check, while an empty user
  // name passes as the signed-out start.
  const bool remembered = manager->username() == kDemoUser && manager->password() == kDemoPassword;
  report(QStringLiteral("remembered sign-in"), remembered || manager->username().isEmpty(),
         remembered ? manager->username() : QStringLiteral("none"));
  // Set in either case, so the checks below run the same way whether or not a sign-in was
  // remembered.
  manager->username = kDemoUser;
  manager->password = kDemoPassword;

  // The front entry has its schema's lowest cpuStatus, 8.0, so the status line has to read
  // "Nearest server: Norway - Oslo Junior 1".
  const QString nearest = QStringLiteral("Nearest server: ") + displayName(kSecondSchemaServers.front());
  waitUntil([&] { return manager->statusText() == nearest; }, 60s);
  report(QStringLiteral("directory, address echo and geolocation"), manager->statusText() == nearest,
         manager->statusText());
  const QStringList expectedNews{QStringLiteral("Welcome to the Osku demo"), QStringLiteral("Support"),
                                 QStringLiteral("New servers in the Nordics")};
  // Compares the whole list, so a missing, extra or reordered item fails.
  waitUntil([&] { return newsTitles(*manager) == expectedNews; }, 20s);
  report(QStringLiteral("news from the metadata API"), newsTitles(*manager) == expectedNews,
         newsTitles(*manager).join(QStringLiteral(", ")));

  // Three sessions, one after the other, while another local user reads
  // every command line: none of them may show the password.
  testsupport::OtherUserCommandLines otherUser;
  const bool watching = otherUser.isWatching();
  report(QStringLiteral("another user reads every command line"), watching,
         watching ? QStringLiteral("as nobody") : otherUser.failure());
  constexpr int kSessions = 3;
  for (int session = 1; session <= kSessions; ++session) {
    manager->launch();
    // An alert ends the wait too, so a refused launch is reported at once and not after the full
    // 120 s.
    waitUntil([&] { return manager->isConnected() || manager->showAlert(); }, 120s);
    // The toolbar is waited for only once connected; after a failed launch the second wait is
    // skipped.
    const bool connected = manager->isConnected() && waitUntil([&] { return toolbar.shown; }, 30s);
    report(QStringLiteral("remote desktop session"), connected,
           QStringLiteral("%1 of %2: ").arg(session).arg(kSessions) +
               (manager->showAlert() ? manager->alertTitle() + QStringLiteral(": ") + manager->alertMessage()
                                     : manager->statusText()));
    // Also called after a failed launch, so the next round starts from a closed session.
    manager->disconnect();
    // Both conditions are needed: a session may no longer be connected and still be in flight, and
    // the next launch must not overlap it.
    waitUntil([&] { return !manager->isConnected() && !manager->hasSessionInFlight(); }, 30s);
    testsupport::pumpEvents(1s);  // the client's own exit step
    report(QStringLiteral("session ended"), !manager->isConnected() && !manager->showAlert(), manager->statusText());
  }
  // The watching ends before the counts are taken, so both describe the same finished set of
  // readings.
  otherUser.stop();
  const qsizetype clients = otherUser.ofProgram(QStringLiteral("xfreerdp")).size();
  const qsizetype showing = otherUser.ofProgramShowing(QStringLiteral("xfreerdp"), kDemoPassword).size();
  // Each session's client must have been seen, or the reading proves nothing.
  report(QStringLiteral("password in no command line"), showing == 0 && clients >= kSessions,
         QStringLiteral("%1 client command lines seen, %2 with the password").arg(clients).arg(showing));
}

}  // namespace demo
