#pragma once

#include <QNetworkRequest>
#include <QString>

#include <optional>

// Sets the client's four identification headers, in their fixed order,
// replacing any earlier value of the same field.
void addClientHeaders(QNetworkRequest& request);

// The one GET both metadata fetches send: apiBaseURL + "/v1.0/Metadata/metadata",
// the client headers and a 15 s time-out. nullopt when the base does not form
// a valid absolute address.
std::optional<QNetworkRequest> metadataRequest(const QString& apiBaseURL);
