// The directory client against a real MariaDB on port 6446, plain and with TLS.
#include "DirectoryFetch.h"
#include "directory/mysql/MySQLConnection.h"
#include "platform/settings/Deployment.h"
#include "support/MariaDBServer.h"
#include "support/TestCertificateAuthority.h"

#include <gtest/gtest.h>

namespace {

using directorytest::addresses;
using directorytest::failureText;
using directorytest::fetch;

const QString kUser = QStringLiteral("osku_reader");
// The quote and the backslash make the account's creation and login depend on correct escaping as
// well.
const QString kPassword = QStringLiteral("r3ader's \\ pass");

// A raw string, so the backslashes reach MariaDB, which reads them as escapes: the second address
// ends in a space and a line break, and the last customer is "tail" with one backslash. The NULL
// and blank addresses have low CPUStatus values, so they would come first in the list if they were
// not dropped.
const char* kDirectoryRows = R"SQL(
INSERT INTO qv_masterschema2024.qv_masterserverlist2024 (IPAddress, Country, ServerName, ActiveUsers, CPUStatus, Production) VALUES
 ('10.1.0.1', 'Germany', 'Berlin-1', 3, 30, 1),
 ('  10.1.0.2 \n', '', 'Solo', 0, 10, 1),
 (NULL, 'Nowhere', 'No address', 0, 5, 1),
 ('   ', 'Blank', 'Blank address', 0, 6, 1),
 ('10.1.0.3', NULL, NULL, 0, 20, 1),
 ('10.1.0.4', 'France', ' ', 1, 25, 1),
 ('10.1.0.9', 'Hidden', 'Not production', 0, 1, 0),
 ('10.1.0.8', 'Hidden', 'Production unknown', 0, 2, NULL);
INSERT INTO qv_masterschema2024_k.qv_masterserverlist2024 (IPAddress, Country, ServerName, ActiveUsers, CPUStatus, Production) VALUES
 ('10.2.0.2', 'Kids', 'K-2', 0, 2, 1),
 ('10.2.0.1', 'Kids', 'K-1', 0, 1, 1);
INSERT INTO qv_masterschema2024_k.mastercustomerall2024 (UserName) VALUES
 (' KidUser '), ('o''brien'), ('back\\slash'), ('tail\\');
)SQL";

// By ascending CPUStatus: 10, 20, 25, 30. The rows with 5 and 6 have no address, and those with 1
// and 2 fail the Production filter.
const std::vector<QString> kFirstList = {"10.1.0.2", "10.1.0.3", "10.1.0.4", "10.1.0.1"};
const std::vector<QString> kSecondList = {"10.2.0.1", "10.2.0.2"};

struct Plain {
  static constexpr bool tls = false;
};
struct Tls {
  static constexpr bool tls = true;
};

// Runs every test once per mode. The static members belong to each instantiation, so Plain and Tls
// have a server and a ready flag of their own.
template <typename Mode>
class DirectoryOnMariaDB : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    saved = platform::Deployment::current();
    authority = std::make_unique<testsupport::TestCertificateAuthority>();
    // An authority that did not sign the server's certificate, kept for the test that must refuse
    // it.
    stranger = std::make_unique<testsupport::TestCertificateAuthority>();
    trust = std::make_unique<testsupport::TrustedCaScope>(authority->caCertificate());
    const testsupport::MariaDBServer::TlsFiles files{authority->caCertificate(), authority->serverCertificate(),
                                                     authority->serverKey()};
    // A null pointer starts the server without TLS.
    server = std::make_unique<testsupport::MariaDBServer>(Mode::tls ? &files : nullptr);
    if (server->isRunning()) {
      // The steps depend on each other: the tables must exist before rows go in. The first failure
      // stops the chain and leaves ready false, which SetUp reports for each test.
      ready = server->createDirectoryTables() && server->createDirectoryAccount(kUser, kPassword) &&
              server->runSql(QString::fromUtf8(kDirectoryRows));
    }
  }
  static void TearDownTestSuite() {
    server.reset();
    trust.reset();
    authority.reset();
    stranger.reset();
    platform::Deployment::setCurrentForTests(saved);
  }
  void SetUp() override {
    ASSERT_TRUE(server->isRunning()) << server->failure().toStdString();
    ASSERT_TRUE(ready);
    // Set again for every test, because some tests replace the account or its pass phrase.
    testsupport::useDirectoryDeployment(kUser, kPassword);
  }

  static inline std::unique_ptr<testsupport::TestCertificateAuthority> authority;
  static inline std::unique_ptr<testsupport::TestCertificateAuthority> stranger;
  static inline std::unique_ptr<testsupport::TrustedCaScope> trust;
  static inline std::unique_ptr<testsupport::MariaDBServer> server;
  static inline bool ready = false;
  static inline platform::Deployment saved;
};

using Modes = ::testing::Types<Plain, Tls>;
class ModeNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return T::tls ? "Tls" : "Plain";
  }
};
TYPED_TEST_SUITE(DirectoryOnMariaDB, Modes, ModeNames);

TYPED_TEST(DirectoryOnMariaDB, NativePasswordLoginReadsRowsWithNullsAbsent) {
  const MySQLRows rows = MySQLConnection("127.0.0.1", 6446, kUser, kPassword, "qv_masterschema2024")
                             .run("SELECT IPAddress, Country, ServerName, CPUStatus FROM qv_masterserverlist2024 "
                                  "WHERE IPAddress = '10.1.0.3'");
  ASSERT_EQ(rows.size(), 1u);
  // NULL columns are left out of the row instead of being stored as empty text, so Country and
  // ServerName must be missing here although they were selected.
  EXPECT_EQ(rows[0], (MySQLRow{{"IPAddress", "10.1.0.3"}, {"CPUStatus", "20"}}));
}

TYPED_TEST(DirectoryOnMariaDB, ConnectionReallyIsEncryptedWhenTheServerOffersTls) {
  const MySQLRows rows = MySQLConnection("127.0.0.1", 6446, kUser, kPassword, "qv_masterschema2024")
                             .run("SHOW SESSION STATUS LIKE 'Ssl_cipher'");
  ASSERT_EQ(rows.size(), 1u);
  // The server reports an empty cipher for an unencrypted session, so the value must be empty in
  // Plain mode and filled in Tls mode.
  EXPECT_EQ(rows[0].value("Value").isEmpty(), !TypeParam::tls);
}

TYPED_TEST(DirectoryOnMariaDB, UnknownUserGetsTheFirstListInDatabaseOrder) {
  const auto result = fetch(QStringLiteral("someone"));
  ASSERT_TRUE(result);
  EXPECT_EQ(addresses(*result), kFirstList) << failureText(*result).toStdString();
  const auto& rows = std::get<std::vector<OskuDBServerRow>>(*result);
  std::vector<QString> names;
  for (const auto& row : rows) names.push_back(row.displayName());
  // Covers the four forms of a display name: the server name alone when the country is empty, the
  // address when both are missing, the country alone when the server name is blank, and "country -
  // name" when both are there.
  EXPECT_EQ(names, (std::vector<QString>{"Solo", "10.1.0.3", "France", "Germany - Berlin-1"}));
  EXPECT_EQ(rows[1].country, "");
  // The blank name is skipped for display, but the field keeps its space as stored.
  EXPECT_EQ(rows[2].serverName, " ");
}

TYPED_TEST(DirectoryOnMariaDB, CustomerNamesSelectTheSecondList) {
  // The stored ' KidUser ' matches through TRIM and LOWER in the SQL. The line break after the
  // first name has to be trimmed by the client, since SQL's TRIM removes only spaces.
  for (const QString& name : {QStringLiteral("  kiduser \n"), QStringLiteral("KIDUSER"), QStringLiteral("o'brien"),
                              QStringLiteral("back\\slash"), QStringLiteral("tail\\")}) {
    const auto result = fetch(name);
    ASSERT_TRUE(result);
    EXPECT_EQ(addresses(*result), kSecondList) << name.toStdString();
  }
}

TYPED_TEST(DirectoryOnMariaDB, QuotesBackslashesAndInjectionSelectNothingExtra) {
  // None of these equals a stored customer: "tail" has two backslashes here, for instance, but one
  // in the table. A name that ended its quoted literal early and made the condition true would
  // select the second list, so getting the first one shows that it stayed plain text.
  for (const QString& name :
       {QStringLiteral("x' OR '1'='1"), QStringLiteral("x')) OR 1=1 -- "), QStringLiteral("x\\' OR 1=1 -- "),
        QStringLiteral("o\\'brien"), QStringLiteral("\\"), QStringLiteral("'"), QStringLiteral("tail\\\\"),
        QStringLiteral("')) UNION SELECT 1 -- "), QStringLiteral("kid'); DROP TABLE qv_masterschema2024_k.mastercustomerall2024; -- "),
        QStringLiteral("x\\')) OR 1=1 #"), QString::fromUtf8("\xE2\x80\x99 OR 1=1 -- "), QStringLiteral("a\u0000' OR 1=1 -- ")}) {
    const auto result = fetch(name);
    ASSERT_TRUE(result);
    EXPECT_EQ(addresses(*result), kFirstList) << name.toStdString();
  }
  QString count;
  ASSERT_TRUE(this->server->runSql("SELECT COUNT(*) FROM qv_masterschema2024_k.mastercustomerall2024", &count));
  // The four customers inserted at the start are still there, so the DROP TABLE in one of the
  // names did not run.
  EXPECT_EQ(count.trimmed(), "4");
}

TYPED_TEST(DirectoryOnMariaDB, WrongPasswordGivesNoResults) {
  testsupport::useDirectoryDeployment(kUser, QStringLiteral("wrong"));
  const auto result = fetch(QStringLiteral("kiduser"));
  ASSERT_TRUE(result);
  // A refused login is reported as an empty directory, not as a connection failure, even for a
  // name that is in the customer table.
  EXPECT_EQ(failureText(*result), "No servers returned from database");
}

TYPED_TEST(DirectoryOnMariaDB, AccountThatDoesNotOpenGivesNoResults) {
  testsupport::useDirectoryDeployment(kUser, kPassword, QStringLiteral("a test pass phrase"));
  platform::Deployment deployment = platform::Deployment::current();
  // The account was stored under the other pass phrase, so it can no longer be opened with this
  // one.
  deployment.databasePassphrase = QStringLiteral("not the pass phrase");
  platform::Deployment::setCurrentForTests(deployment);
  const auto result = fetch(QStringLiteral("someone"));
  ASSERT_TRUE(result);
  EXPECT_EQ(failureText(*result), "No servers returned from database");
}

TYPED_TEST(DirectoryOnMariaDB, UntrustedCertificateGivesNoRows) {
  // The plain server presents no certificate, so there is nothing to distrust.
  if (!TypeParam::tls) GTEST_SKIP() << "plain server";
  testsupport::TrustedCaScope distrust(this->stranger->caCertificate());
  // Checked on the connection itself first: a refused certificate gives no rows, even for a query
  // that needs no table.
  EXPECT_TRUE(MySQLConnection("127.0.0.1", 6446, kUser, kPassword, "qv_masterschema2024").run("SELECT 1").empty());
  const auto result = fetch(QStringLiteral("someone"));
  ASSERT_TRUE(result);
  EXPECT_EQ(failureText(*result), "No servers returned from database");
}

}  // namespace
