#pragma once

#include <QString>

namespace testsupport {
class MariaDBServer;
}

namespace demo {

// The database account the application connects with, made afresh for every
// run, and the pass phrase under which the deployment file stores it.
struct DatabaseAccount {
  QString user;
  QString password;
  QString passphrase;

  static DatabaseAccount makeRandom();
};

// Random letters and digits from the system's random source.
QString randomText(int length);

// Fills both directory schemas with the demo's servers, puts the demo user in
// the customer table and creates the account; false when any step fails.
bool seedDirectory(const testsupport::MariaDBServer& database, const DatabaseAccount& account);

}  // namespace demo
