#include "directory/OskuDBClient.h"

#include "directory/OskuSimpleCrypto.h"
#include "directory/PeerLimits.h"
#include "directory/mysql/MySQLConnection.h"
#include "platform/settings/Deployment.h"
#include "platform/threading/Cancellation.h"
#include "platform/threading/SerialQueue.h"
#include "platform/time/Timeouts.h"

#include <algorithm>
#include <optional>

namespace {

constexpr std::uint16_t kDatabasePort = 6446;
const QString kDatabase = QStringLiteral("qv_masterschema2024");

const QString kFirstSchemaServers = QStringLiteral(
    "SELECT IPAddress, Country, ServerName, ActiveUsers, CPUStatus, Production FROM "
    "qv_masterschema2024.qv_masterserverlist2024 WHERE Production = 1 AND Production IS NOT NULL ORDER BY "
    "CPUStatus ASC");
const QString kSecondSchemaServers = QStringLiteral(
    "SELECT IPAddress, Country, ServerName, ActiveUsers, CPUStatus, Production FROM "
    "qv_masterschema2024_k.qv_masterserverlist2024 WHERE Production = 1 AND Production IS NOT NULL ORDER BY "
    "CPUStatus ASC");

// The account is opened anew for every query; a value that does not open is
// used empty and the server's refusal ends the query.
MySQLConnection directoryConnection() {
  const platform::Deployment& deployment = platform::Deployment::current();
  return MySQLConnection(deployment.databaseHost, kDatabasePort, OskuSimpleCrypto::decrypt(deployment.databaseUserBox),
                         OskuSimpleCrypto::decrypt(deployment.databasePasswordBox), kDatabase);
}

QString escapedForQuotedLiteral(QString text) {
  // Backslashes first, so the backslash put before a quote is not doubled again.
  text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  text.replace(QLatin1Char('\''), QStringLiteral("\\'"));
  return text;
}

// How long a list query's connection may run past the end of the road.
constexpr std::chrono::milliseconds kConnectionGrace{250};

bool isCancelled(const OskuDBClient::FetchCancellation& cancellation) {
  return cancellation && cancellation->isCancelled();
}

OskuDBError timedOut() { return OskuDBError{OskuDBError::Kind::connectionFailed, QStringLiteral("Connection timed out")}; }

std::vector<OskuDBServerRow> serverRows(const MySQLRows& rows) {
  std::vector<OskuDBServerRow> servers;
  for (const MySQLRow& row : rows) {
    const QString address = row.value(QStringLiteral("IPAddress")).trimmed();
    if (address.isEmpty()) continue;
    servers.push_back(OskuDBServerRow{row.value(QStringLiteral("Country")), address,
                                      row.value(QStringLiteral("ServerName"))});
  }
  return servers;
}

}  // namespace

// Touched only on the queue: the time-out slot is shared by all server-list
// queries, each query's finished flag by that query alone.
struct OskuDBClient::State {
  platform::SerialQueue queue;
  std::optional<platform::SerialQueue::WorkItem> timeoutWork;
};

OskuDBClient::OskuDBClient() : state_(std::make_unique<State>()) {}
OskuDBClient::~OskuDBClient() = default;

OskuDBClient& OskuDBClient::shared() {
  // Deliberately never destroyed: detached query workers may still hand rows to
  // its queue while the process exits.
  static OskuDBClient* const client = new OskuDBClient();
  return *client;
}

QString OskuDBServerRow::displayName() const {
  const QString trimmedCountry = country.trimmed();
  const QString trimmedServer = serverName.trimmed();
  if (!trimmedCountry.isEmpty() && !trimmedServer.isEmpty()) return trimmedCountry + QStringLiteral(" - ") + trimmedServer;
  if (!trimmedServer.isEmpty()) return trimmedServer;
  if (!trimmedCountry.isEmpty()) return trimmedCountry;
  return ipAddress;
}

QString OskuDBError::errorDescription() const {
  switch (kind) {
    case Kind::connectionFailed:
      return QStringLiteral("DB connection failed: ") + cause;
    case Kind::noResults:
      return QStringLiteral("No servers returned from database");
    case Kind::missingCredentials:
      return QStringLiteral("Enter Username and password to get available servers");
  }
  return {};
}

void OskuDBClient::fetchServers(const QString& username, const QString& password, Completion completion,
                                FetchCancellation cancellation) {
  const QString user = username.trimmed();
  if (user.isEmpty() || password.trimmed().isEmpty()) {
    completion(OskuDBError{OskuDBError::Kind::missingCredentials, {}});
    return;
  }
  const Deadline deadline =
      std::chrono::steady_clock::now() + platform::Timeouts::value("dbclient.road", PeerLimits::kDatabaseRoadDeadline);
  resolveIsKidsUser(user, deadline, cancellation,
                    [this, deadline, cancellation, completion = std::move(completion)](bool isKidsUser) mutable {
                      if (isCancelled(cancellation)) return;
                      runServerQuery(isKidsUser ? kSecondSchemaServers : kFirstSchemaServers, deadline,
                                     cancellation, std::move(completion));
                    });
}

void OskuDBClient::resolveIsKidsUser(const QString& username, Deadline deadline,
                                     const FetchCancellation& cancellation, std::function<void(bool)> completion) {
  const QString sql = QStringLiteral("SELECT 1 FROM qv_masterschema2024_k.mastercustomerall2024 ") +
                      QStringLiteral("WHERE LOWER(TRIM(UserName)) = LOWER(TRIM('") + escapedForQuotedLiteral(username) +
                      QStringLiteral("')) LIMIT 1");
  directoryConnection().execute(
      sql, state_->queue, [completion = std::move(completion)](MySQLRows rows) { completion(!rows.empty()); },
      deadline, cancellation);
}

void OskuDBClient::runServerQuery(const QString& sql, Deadline roadDeadline, const FetchCancellation& cancellation,
                                  Completion completion) {
  State& state = *state_;
  if (state.timeoutWork) state.timeoutWork->cancel();
  auto finished = std::make_shared<bool>(false);
  auto sharedCompletion = std::make_shared<Completion>(std::move(completion));

  const auto now = std::chrono::steady_clock::now();
  if (now >= roadDeadline) {
    // The customer check used up the road: nothing is left to wait for.
    (*sharedCompletion)(timedOut());
    return;
  }
  // The list has 20 s, or what is left of the road if that is less. Its
  // connection runs to the end of the road (a time-out replaced by a later
  // query's leaves its rows free to come until then) and a moment longer, so
  // at the end of the road it is the time-out that the caller hears.
  const auto queryLimit = platform::Timeouts::value("dbclient.serverQuery", std::chrono::seconds(20));
  const Deadline deadline = std::min(roadDeadline, now + queryLimit);
  const auto timeout = std::max(std::chrono::milliseconds(0),
                                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));

  state.timeoutWork = state.queue.asyncAfter(timeout, [finished, sharedCompletion, cancellation] {
    if (*finished || isCancelled(cancellation)) return;
    *finished = true;
    (*sharedCompletion)(timedOut());
  });

  directoryConnection().execute(
      sql, state.queue,
      [&state, finished, sharedCompletion, roadDeadline, cancellation](MySQLRows rows) {
        // A query called off leaves the time-out slot to whichever query holds it now.
        if (*finished || isCancelled(cancellation)) return;
        *finished = true;
        if (state.timeoutWork) state.timeoutWork->cancel();
        std::vector<OskuDBServerRow> servers = serverRows(rows);
        if (servers.empty() && std::chrono::steady_clock::now() >= roadDeadline) {
          // Cut off at the end of the road after a later query took its time-out.
          (*sharedCompletion)(timedOut());
        } else if (servers.empty()) {
          (*sharedCompletion)(OskuDBError{OskuDBError::Kind::noResults, {}});
        } else {
          (*sharedCompletion)(std::move(servers));
        }
      },
      roadDeadline + kConnectionGrace, cancellation);
}
