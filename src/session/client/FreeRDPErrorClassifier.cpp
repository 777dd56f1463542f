/*
 * Turns the client's error output into text and judges it by searching its lower-case form for
 * known fragments. The same text answers whether a retry is called for and which alert to show.
 * Nothing is kept between calls, so the functions can be called in any order.
 */
#include "session/client/FreeRDPErrorClassifier.h"

#include "platform/text/Utf8.h"
#include "session/client/FreeRDPPasswordInput.h"

#include <array>
#include <initializer_list>

namespace FreeRDPErrorClassifier {

namespace {

// The patterns must be lower case, since the caller lowers the text but nothing lowers them. An
// empty text matches none of them.
template <typename Patterns>
bool containsAnyOf(const QString& lowered, const Patterns& patterns) {
  for (const char* pattern : patterns) {
    if (lowered.contains(QLatin1String(pattern))) return true;
  }
  return false;
}

// A braced list cannot be deduced as Patterns, so this function gives it a type.
bool containsAny(const QString& lowered, std::initializer_list<const char*> patterns) {
  return containsAnyOf(lowered, patterns);
}

// Shared by callsForTLSRetry and classify, so a change here alters both when TLS is tried and when
// the NLA alert is shown.
constexpr std::array<const char*, 4> kNLAPatterns = {"failed to initialize digest md4", "sec_e_no_credentials",
                                                     "connection_state_nla", "credssp_auth_authenticate"};

}  // namespace

// The prompt is cut from the raw bytes before decoding. The fallback text contains none of the
// patterns, so output that cannot be decoded calls for no retry and is classified as "Connection
// Failed".
QString errorText(const QByteArray& errorOutput) {
  return platform::decodeUtf8(FreeRDPPasswordInput::withoutPrompt(errorOutput))
      .value_or(QStringLiteral("Unknown error"));
}

bool callsForCertificateRetry(const QString& errorText) {
  // "certificate" contains "cert", so one test covers both words.
  return errorText.toLower().contains(QLatin1String("cert"));
}

bool callsForTLSRetry(const QString& errorText) { return containsAnyOf(errorText.toLower(), kNLAPatterns); }

// The first match wins, so the order of the tests is part of the result. A text with both "logon
// failure" and "certificate" gives "Login Failed", although callsForCertificateRetry is true for
// it.
std::pair<QString, QString> classify(const QString& errorText, const QString& supportAddress) {
  const QString text = errorText.toLower();

  if (containsAny(text, {"mit-magic-cookie", "failed to open display"})) {
    return {QStringLiteral("Display Server Error"),
            QStringLiteral("The bundled display server is not running.\n\nQuit Osku completely, reopen it, "
                           "run Setup if prompted, then try connecting again.")};
  }
  if (containsAnyOf(text, kNLAPatterns)) {
    return {QStringLiteral("NLA Authentication Not Supported"),
            QStringLiteral("This FreeRDP build cannot perform NLA/NTLM authentication on your Mac. Osku "
                           "retried with TLS mode.\n\nIf connection still fails, the server likely requires "
                           "NLA only. Ask server admin to allow TLS RDP (non-NLA) for this host, or use a "
                           "FreeRDP build with full NTLM/MD4 support.")};
  }
  if (containsAny(text, {"errconnect_connect_failed", "couldn't get socket"})) {
    return {QStringLiteral("Server Unreachable"),
            QStringLiteral("Could not connect to the server. Please check that:\n• Your internet connection "
                           "is working\n• Port 4300 is not blocked by your network\n• The server IP is "
                           "correct")};
  }
  if (containsAny(text, {"errconnect_logon_failure", "logon failure"})) {
    return {QStringLiteral("Login Failed"),
            QStringLiteral("The username or password was incorrect. Please check your credentials and try "
                           "again.")};
  }
  // The short "cert" matches a wide range of texts, so moving this test up would hide the more
  // specific causes above it.
  if (containsAny(text, {"certificate", "cert"})) {
    return {QStringLiteral("Certificate Error"),
            QStringLiteral("The server's security certificate could not be verified. Contact support at ") +
                supportAddress + u'.'};
  }
  if (containsAny(text, {"errconnect_connect_cancelled", "cancelled"})) {
    return {QStringLiteral("Connection Cancelled"), QStringLiteral("The connection was cancelled. Please try again.")};
  }
  if (containsAny(text, {"timeout", "timed out"})) {
    return {QStringLiteral("Connection Timed Out"),
            QStringLiteral("The server did not respond in time. Check your network connection and try again.")};
  }
  // Both spellings are needed: "access denied" has a space and does not match the underscore in
  // "errconnect_access_denied".
  if (containsAny(text, {"access denied", "errconnect_access_denied"})) {
    return {QStringLiteral("Access Denied"),
            QStringLiteral("The server denied the connection. You may not have permission to connect to this "
                           "server.")};
  }
  // Reached when no pattern matched, which includes an empty text.
  return {QStringLiteral("Connection Failed"),
          QStringLiteral("Failed to connect to the server. Please check your credentials and network "
                         "connection.\n\nIf the problem persists, contact support at ") +
              supportAddress + u'.'};
}

}  // namespace FreeRDPErrorClassifier
