#include "directory/OskuDBClient.h"

// Placeholder until the database client lands: every fetch fails.
struct OskuDBClient::State {};

OskuDBClient::OskuDBClient() : state_(nullptr) {}
OskuDBClient::~OskuDBClient() = default;

OskuDBClient& OskuDBClient::shared() {
  static OskuDBClient client;
  return client;
}

QString OskuDBServerRow::displayName() const { return ipAddress; }

QString OskuDBError::errorDescription() const { return {}; }

void OskuDBClient::fetchServers(const QString&, const QString&, Completion completion) {
  completion(OskuDBError{OskuDBError::Kind::noResults, {}});
}
