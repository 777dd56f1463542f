/*
 * Turns the directory client's callback into a blocking call, so that a test can check one result
 * in a straight line. The two helpers then read either side of that result, the addresses or the
 * error text.
 */
#pragma once

#include "directory/OskuDBClient.h"

#include <chrono>
#include <future>
#include <optional>
#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace directorytest {

// Runs one fetch through the shared client and waits for its single answer.
inline std::optional<OskuDBResult> fetch(const QString& username, const QString& password = QStringLiteral("user's own"),
                                         std::chrono::seconds limit = std::chrono::seconds(60)) {
  // Shared with the callback, so an answer that comes after the wait gave up still finds a live
  // promise.
  auto answer = std::make_shared<std::promise<OskuDBResult>>();
  auto future = answer->get_future();
  OskuDBClient::shared().fetchServers(username, password, [answer](const OskuDBResult& result) { answer->set_value(result); });
  if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return future.get();
}

// An error gives an empty list, just as a result without rows does.
inline std::vector<QString> addresses(const OskuDBResult& result) {
  std::vector<QString> out;
  if (const auto* rows = std::get_if<std::vector<OskuDBServerRow>>(&result))
    for (const OskuDBServerRow& row : *rows) out.push_back(row.ipAddress);
  return out;
}

inline QString failureText(const OskuDBResult& result) {
  const auto* error = std::get_if<OskuDBError>(&result);
  return error ? error->errorDescription() : QString();
}

}  // namespace directorytest
