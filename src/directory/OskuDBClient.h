#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace platform {
class Cancellation;
}

// One row of the server directory as the database delivers it.
struct OskuDBServerRow {
  QString country;
  QString ipAddress;  // trimmed, never empty
  QString serverName;

  // "country - server" when both are there, else the one that is, else the address.
  QString displayName() const;
};

// Why a directory fetch failed, with its user-facing description.
struct OskuDBError {
  enum class Kind { connectionFailed, noResults, missingCredentials };
  Kind kind;
  QString cause;  // connectionFailed only: the cause's description

  QString errorDescription() const;
};

using OskuDBResult = std::variant<std::vector<OskuDBServerRow>, OskuDBError>;

// Reads the user's server directory from the directory database.
class OskuDBClient {
 public:
  using Completion = std::function<void(const OskuDBResult&)>;

  static OskuDBClient& shared();

  // Calls completion exactly once: on the caller's thread before returning for
  // missing credentials, on the client's serial queue otherwise. The password
  // only decides whether to fetch; it never reaches the database. The whole
  // fetch (connections, customer check, server list) ends by the road's
  // deadline; a fetch still waiting then fails as timed out. A fetch whose
  // cancellation is cancelled closes its connection at once, sends no further
  // query and calls completion no more.
  using FetchCancellation = std::shared_ptr<const platform::Cancellation>;
  void fetchServers(const QString& username, const QString& password, Completion completion,
                    FetchCancellation cancellation = nullptr);

 private:
  OskuDBClient();
  ~OskuDBClient();
  struct State;
  using Deadline = std::chrono::steady_clock::time_point;
  // Both queries of one fetch share the fetch's deadline, by which its
  // connections have ended and its completion has been called.
  void resolveIsKidsUser(const QString& username, Deadline deadline, const FetchCancellation& cancellation,
                         std::function<void(bool)> completion);
  void runServerQuery(const QString& sql, Deadline deadline, const FetchCancellation& cancellation,
                      Completion completion);
  std::unique_ptr<State> state_;
};
