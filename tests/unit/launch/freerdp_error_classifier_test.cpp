/*
 * Pins how the FreeRDP client's error output becomes something a user can read. errorText turns
 * the raw bytes into text, and classify compares that text with an ordered list of patterns and
 * returns a title and a message. callsForCertificateRetry and callsForTLSRetry look at the same
 * kind of text to decide whether another attempt with changed options is worthwhile. Matching
 * ignores case throughout, and text that fits no pattern gets a general failure message.
 */
#include "session/client/FreeRDPErrorClassifier.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

using FreeRDPErrorClassifier::classify;

// The expected messages below spell this address out, so changing it here means changing them too.
const QString kSupport = QStringLiteral("osku.test/support");

struct ClassificationCase {
  const char* errorText;
  const char* expectedTitle;
};

class ClassificationTest : public ::testing::TestWithParam<ClassificationCase> {};

TEST_P(ClassificationTest, FirstMatchingRowGivesTheTitle) {
  const ClassificationCase& row = GetParam();
  // Only the title is compared here; the wording of the messages has its own test. The rows carry
  // no names, so the streamed error text is what identifies a failing one.
  EXPECT_EQ(classify(QString::fromUtf8(row.errorText), kSupport).first, QString::fromUtf8(row.expectedTitle))
      << row.errorText;
}

// The order of the patterns is part of the behaviour, because one output often contains several of
// them. "logon failure with certificate" fits both the login and the certificate row and must give
// "Login Failed". The combined rows at the end fix the sequence display, login, certificate,
// cancelled, timed out, access denied, and also put NLA before unreachable and unreachable before
// timed out. Moving a row in the classifier can therefore change the title even if no pattern
// changes.
INSTANTIATE_TEST_SUITE_P(
    EveryRowAndItsOrder, ClassificationTest,
    ::testing::Values(
        // Each pattern of each row, in mixed case.
        ClassificationCase{"Invalid MIT-MAGIC-COOKIE-1 key", "Display Server Error"},
        ClassificationCase{"xf_pre_connect: failed to open display: :10", "Display Server Error"},
        ClassificationCase{"Failed to initialize digest MD4", "NLA Authentication Not Supported"},
        ClassificationCase{"SEC_E_NO_CREDENTIALS", "NLA Authentication Not Supported"},
        ClassificationCase{"state CONNECTION_STATE_NLA failed", "NLA Authentication Not Supported"},
        ClassificationCase{"credssp_auth_authenticate: failed", "NLA Authentication Not Supported"},
        ClassificationCase{"ERRCONNECT_CONNECT_FAILED [0x00020006]", "Server Unreachable"},
        ClassificationCase{"Couldn't get socket", "Server Unreachable"},
        ClassificationCase{"ERRCONNECT_LOGON_FAILURE", "Login Failed"},
        ClassificationCase{"Logon failure", "Login Failed"},
        ClassificationCase{"certificate verify failed", "Certificate Error"},
        ClassificationCase{"bad CERT", "Certificate Error"},
        ClassificationCase{"ERRCONNECT_CONNECT_CANCELLED", "Connection Cancelled"},
        ClassificationCase{"user Cancelled", "Connection Cancelled"},
        ClassificationCase{"TIMEOUT waiting", "Connection Timed Out"},
        ClassificationCase{"connection timed out", "Connection Timed Out"},
        ClassificationCase{"ACCESS DENIED", "Access Denied"},
        ClassificationCase{"errconnect_access_denied", "Access Denied"},
        ClassificationCase{"something else entirely", "Connection Failed"},
        ClassificationCase{"", "Connection Failed"},
        ClassificationCase{"Unknown error", "Connection Failed"},
        // An earlier row wins over a later one.
        ClassificationCase{"errconnect_connect_failed after timeout", "Server Unreachable"},
        ClassificationCase{"failed to open display; certificate; logon failure", "Display Server Error"},
        ClassificationCase{"connection_state_nla and couldn't get socket", "NLA Authentication Not Supported"},
        ClassificationCase{"logon failure with certificate", "Login Failed"},
        ClassificationCase{"certificate cancelled", "Certificate Error"},
        ClassificationCase{"cancelled after timeout", "Connection Cancelled"},
        ClassificationCase{"timed out: access denied", "Connection Timed Out"}));

TEST(ClassificationMessageTest, MessagesAreExactAndNameTheSupportAddress) {
  struct Expected {
    const char* errorText;
    const char* title;
    QString message;
  };
  // Each title of the table above appears once, including the fallback, which the empty text
  // reaches. The port 4300 in the unreachable message is fixed wording, since classify receives
  // only the error text and the support address.
  const Expected expected[] = {
      {"failed to open display", "Display Server Error",
       QStringLiteral("The bundled display server is not running.\n\nQuit Osku completely, reopen it, run Setup "
                      "if prompted, then try connecting again.")},
      {"sec_e_no_credentials", "NLA Authentication Not Supported",
       QStringLiteral("This FreeRDP build cannot perform NLA/NTLM authentication on your Mac. Osku retried with "
                      "TLS mode.\n\nIf connection still fails, the server likely requires NLA only. Ask server "
                      "admin to allow TLS RDP (non-NLA) for this host, or use a FreeRDP build with full NTLM/MD4 "
                      "support.")},
      {"couldn't get socket", "Server Unreachable",
       QStringLiteral("Could not connect to the server. Please check that:\n• Your internet connection is "
                      "working\n• Port 4300 is not blocked by your network\n• The server IP is correct")},
      {"logon failure", "Login Failed",
       QStringLiteral("The username or password was incorrect. Please check your credentials and try again.")},
      {"cert", "Certificate Error",
       QStringLiteral("The server's security certificate could not be verified. Contact support at "
                      "osku.test/support.")},
      {"cancelled", "Connection Cancelled", QStringLiteral("The connection was cancelled. Please try again.")},
      {"timeout", "Connection Timed Out",
       QStringLiteral("The server did not respond in time. Check your network connection and try again.")},
      {"access denied", "Access Denied",
       QStringLiteral("The server denied the connection. You may not have permission to connect to this server.")},
      {"", "Connection Failed",
       QStringLiteral("Failed to connect to the server. Please check your credentials and network connection.\n\n"
                      "If the problem persists, contact support at osku.test/support.")},
  };
  for (const Expected& row : expected) {
    const auto [title, message] = classify(QString::fromUtf8(row.errorText), kSupport);
    EXPECT_EQ(title, QString::fromUtf8(row.title));
    // A failing message is labelled with its title, because the shared loop would not otherwise
    // tell which row it was.
    EXPECT_EQ(message, row.message) << row.title;
  }
}

TEST(ErrorOutputTest, InvalidUtf8BecomesUnknownErrorAndValidUtf8IsKept) {
  using FreeRDPErrorClassifier::errorText;
  // A single invalid byte discards the whole text, including the readable word "certificate". Such
  // output is then classified as a general failure and does not lead to a certificate retry.
  EXPECT_EQ(errorText(QByteArray("certificate \xff\xfe broken")), QStringLiteral("Unknown error"));
  EXPECT_EQ(errorText(QByteArray("\xc3")), QStringLiteral("Unknown error"));  // cut inside a character
  // No output stays empty and is not turned into "Unknown error", though classify gives both the
  // same title.
  EXPECT_EQ(errorText(QByteArray()), QString());
  // The two bytes of the accented letter become one character, and the capitals are kept, since
  // ignoring case is left to the matching.
  EXPECT_EQ(errorText(QByteArray("caf\xc3\xa9 CERT")), QStringLiteral("café CERT"));
  // The client's password prompt comes first on its error output and is no error.
  EXPECT_EQ(errorText(QByteArray("Password: ")), QString());
  // Only the leading prompt is removed; the error that follows it on the same line must survive
  // for classify to find the logon failure.
  EXPECT_EQ(errorText(QByteArray("Password: [ERROR] ERRCONNECT_LOGON_FAILURE")),
            QStringLiteral("[ERROR] ERRCONNECT_LOGON_FAILURE"));
  // The prompt text is left alone when it does not stand at the very beginning.
  EXPECT_EQ(errorText(QByteArray("[WARN] x Password: ")), QStringLiteral("[WARN] x Password: "));
}

TEST(RetryDecisionTest, CertificateAndTlsRetriesFollowTheirPatternsInAnyCase) {
  using FreeRDPErrorClassifier::callsForCertificateRetry;
  using FreeRDPErrorClassifier::callsForTLSRetry;
  EXPECT_TRUE(callsForCertificateRetry(QStringLiteral("CERTIFICATE verify failed")));
  // The short form "cert" is enough, even as part of an option name.
  EXPECT_TRUE(callsForCertificateRetry(QStringLiteral("/Cert:ignore")));
  EXPECT_FALSE(callsForCertificateRetry(QStringLiteral("connection_state_nla")));
  // This is the text errorText gives for undecodable output, so that output must not start a
  // retry.
  EXPECT_FALSE(callsForCertificateRetry(QStringLiteral("Unknown error")));

  // These are the four patterns that also lead to the NLA title, so a text with that title also
  // calls for the TLS retry.
  for (const char* text : {"FAILED TO INITIALIZE DIGEST MD4", "Sec_E_No_Credentials", "CONNECTION_STATE_NLA",
                           "CredSSP_Auth_Authenticate"}) {
    EXPECT_TRUE(callsForTLSRetry(QString::fromUtf8(text))) << text;
  }
  EXPECT_FALSE(callsForTLSRetry(QStringLiteral("certificate")));
  // The bare abbreviation is too little; the full "connection_state_nla" is needed to match.
  EXPECT_FALSE(callsForTLSRetry(QStringLiteral("nla")));
}

}  // namespace
