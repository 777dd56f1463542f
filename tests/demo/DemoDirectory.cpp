/*
 * Makes the random database account and fills the directory the application reads its servers
 * from. The rows for both schemas and the customer are joined into one SQL text, which runs after
 * the tables exist; the account is created last.
 */
#include "demo/DemoDirectory.h"

#include "demo/DemoServers.h"
#include "support/MariaDBServer.h"

#include <QRandomGenerator>

namespace demo {

namespace {

// The demo's own constant texts hold no quote or backslash.
QString quoted(const QString& text) { return QLatin1Char('\'') + text + QLatin1Char('\''); }

// A template so that each server list can be passed whatever its container type; an empty list
// gives an empty string.
template <typename Servers>
QString insertServers(const char* schema, const Servers& servers) {
  QString sql;
  for (const DemoServer& server : servers) {
    // All five values go into one arg() call, so a "%2" inside a value would not be replaced in
    // turn.
    sql += QStringLiteral("INSERT INTO %1.qv_masterserverlist2024 (IPAddress, Country, ServerName, ActiveUsers, "
                          "CPUStatus, Production) VALUES (%2, %3, %4, 0, %5, 1);")
               .arg(QLatin1String(schema), quoted(kServerAddress), quoted(QString::fromUtf8(server.country)),
                    quoted(QString::fromUtf8(server.serverName)), QString::number(server.cpuStatus));
  }
  return sql;
}

}  // namespace

QString randomText(int length) {
  static const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  QString text;
  for (int i = 0; i < length; ++i) {
    // bounded() excludes its argument, so the index runs from 0 to 61 over the 62 characters.
    text += alphabet.at(static_cast<qsizetype>(QRandomGenerator::system()->bounded(alphabet.size())));
  }
  return text;
}

DatabaseAccount DatabaseAccount::makeRandom() {
  return DatabaseAccount{QStringLiteral("osku_") + randomText(10), randomText(24), randomText(24)};
}

bool seedDirectory(const testsupport::MariaDBServer& database, const DatabaseAccount& account) {
  if (!database.createDirectoryTables()) return false;
  const QString rows = insertServers("qv_masterschema2024", kFirstSchemaServers) +
                       insertServers("qv_masterschema2024_k", kSecondSchemaServers) +
                       QStringLiteral("INSERT INTO qv_masterschema2024_k.mastercustomerall2024 (UserName) VALUES (%1);")
                           .arg(quoted(kDemoUser));
  // The account is created only if the rows went in.
  return database.runSql(rows) && database.createDirectoryAccount(account.user, account.password);
}

}  // namespace demo
