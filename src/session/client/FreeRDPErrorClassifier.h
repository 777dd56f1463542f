#pragma once

#include <QByteArray>
#include <QString>

#include <utility>

// What the FreeRDP client's error output says about why a session ended.
namespace FreeRDPErrorClassifier {

// The client's error output as text, without the password prompt it starts
// with: its UTF-8 decoding, or "Unknown error" when the bytes are not valid UTF-8.
QString errorText(const QByteArray& errorOutput);

// The output names a certificate problem ("cert" in any case).
bool callsForCertificateRetry(const QString& errorText);

// The output says NLA could not be performed, so TLS security may work.
bool callsForTLSRetry(const QString& errorText);

// The alert (title, message) for a failed session; supportAddress is written
// into the messages that point the user to support.
std::pair<QString, QString> classify(const QString& errorText, const QString& supportAddress);

}  // namespace FreeRDPErrorClassifier
