// Reading deployment.ini: every value verbatim, and no file that can break it.
#include "directory/OskuSimpleCrypto.h"
#include "platform/settings/Deployment.h"
#include "support/SealedBox.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::Deployment;

// Each character that a settings-file reader might treat as syntax, and a letter
// outside ASCII.
const QString kPhrase = QString::fromUtf8("k,e;y\"s\\h#a=r\xC3\xA4 p!17");

// The user name is sealed with the same phrase that is written to the file, so it opens again only
// if the phrase came back character for character.
TEST(DeploymentFile, PassPhraseIsReadVerbatimAndOpensTheDatabaseAccount) {
  QTemporaryDir folder;
  const QString path = folder.path() + QStringLiteral("/deployment.ini");
  testsupport::writeFile(path, "[database]\nuser=" + testsupport::sealForDeployment("osku_reader", kPhrase).toLatin1() +
                                   "\npassphrase=" + kPhrase.toUtf8() + "\n");
  const Deployment read = Deployment::fromFile(path);
  EXPECT_EQ(read.databasePassphrase, kPhrase);

  // decrypt is given only the box, so the deployment read here has to be made the current one
  // first. That is state shared by the whole program, hence saved and put back. The checks in
  // between are EXPECTs, so a mismatch does not skip the restoring.
  const Deployment saved = Deployment::current();
  Deployment::setCurrentForTests(read);
  EXPECT_EQ(OskuSimpleCrypto::decrypt(read.databaseUserBox), QStringLiteral("osku_reader"));
  Deployment::setCurrentForTests(saved);
}

// The rules apply in order: split at the first equals sign, trim blanks around key and value, then
// take off one enclosing pair of quotes. Trimming first is what lets a quoted value keep its own
// blanks.
TEST(DeploymentFile, ValuesAreTheTextAfterTheFirstEqualsSign) {
  struct Case {
    const char* name;
    QByteArray line;
    QString phrase;
  };
  // Worked through: "==a=b=" after the key leaves "=a=b=", a doubled pair of quotes loses only the
  // outer one, and a lone quote is no pair and stays. Backslashes are plain characters, and a
  // comment sign counts only at the start of a line.
  const std::vector<Case> cases = {
      {"comma", "passphrase=a,b", QStringLiteral("a,b")},
      {"semicolon inside", "passphrase=a;b", QStringLiteral("a;b")},
      {"hash inside", "passphrase=a #b", QStringLiteral("a #b")},
      {"equals signs", "passphrase==a=b=", QStringLiteral("=a=b=")},
      {"backslashes", "passphrase=a\\nb\\\\", QStringLiteral("a\\nb\\\\")},
      {"quote inside", "passphrase=a\"b", QStringLiteral("a\"b")},
      {"one quote at the start", "passphrase=\"ab", QStringLiteral("\"ab")},
      {"blanks around key and value", "  passphrase \t=  a b \t", QStringLiteral("a b")},
      {"quoted with blanks kept", "passphrase= \"  a b \" ", QStringLiteral("  a b ")},
      {"quoted value that is itself quoted", "passphrase=\"\"ab\"\"", QStringLiteral("\"ab\"")},
      {"empty quotes", "passphrase=\"\"", QString()},
      {"a lone quote", "passphrase=\"", QStringLiteral("\"")},
      {"nothing after the sign", "passphrase=", QString()},
      {"comment line", "; passphrase=a", QString()},
      {"indented comment line", "  # passphrase=a", QString()},
      {"no equals sign", "passphrase", QString()},
      {"key of another case", "Passphrase=a", QString()},
  };
  // Qt treats a null QString and an empty one as equal, so a missing key and an empty value look
  // the same in this comparison.
  for (const auto& c : cases)
    EXPECT_EQ(Deployment::parse("[database]\n" + c.line + "\n").databasePassphrase, c.phrase) << c.name;
}

// A bad line costs only itself: the parser goes on with the next one, and a later value for the
// same key replaces the earlier one, even across a repeated section.
TEST(DeploymentFile, MalformedFilesGiveWhatTheyCanAndNeverFail) {
  struct Case {
    const char* name;
    QByteArray content;
    QString host;  // [api] host
  };
  // Lines end at LF, with a CR before it dropped, so text with CR alone is one long line. A
  // section line without its closing bracket opens no section, which leaves the host after it
  // outside [api]. The byte C3 needs a continuation byte and 28 is none, so that value is given as
  // empty. The NUL case states its length, 17, because the literal would otherwise be cut at the
  // first NUL.
  const std::vector<Case> cases = {
      {"empty", "", QString()},
      {"no sections", "host=a\n", QString()},
      {"another section", "[database]\nhost=a\n", QString()},
      {"duplicate keys: the last wins", "[api]\nhost=a\nhost=b\n", QStringLiteral("b")},
      {"section given twice", "[api]\nhost=a\n[database]\nhost=c\n[api]\nhost=b\n", QStringLiteral("b")},
      {"CR LF line ends", "[api]\r\nhost=a b\r\n[database]\r\nhost=c\r\n", QStringLiteral("a b")},
      {"no final line break", "[api]\nhost=a", QStringLiteral("a")},
      {"byte-order mark", "\xEF\xBB\xBF[api]\nhost=a\n", QStringLiteral("a")},
      {"blanks around the section name", "[ api ]\nhost=a\n", QStringLiteral("a")},
      {"invalid UTF-8 value", "[api]\nhost=a\xC3\x28\n", QString()},
      {"invalid UTF-8 elsewhere", "[api]\n\xFF\xFE=\x80\nhost=a\n", QStringLiteral("a")},
      {"cut-off section line", "[api\nhost=a\n", QString()},
      {"lone brackets and signs", "[\n]\n=\n==\n[]\n[api]\n=x\nhost=a\n", QStringLiteral("a")},
      {"NUL bytes", QByteArray("[api]\nhost=a\0b\n\0\n", 17), QString::fromUtf8("a\0b", 3)},
      {"CR alone", "[api]\rhost=a\r", QString()},
  };
  for (const auto& c : cases) EXPECT_EQ(Deployment::parse(c.content).apiHost, c.host) << c.name;

  QByteArray noise;
  // The noise is computed, not random, so a failure can be repeated. Without the i / 13 term the
  // pattern would recur every 256 bytes.
  for (int i = 0; i < 4096; ++i) noise.append(static_cast<char>((i * 7919 + i / 13) & 0xFF));
  const Deployment fromNoise = Deployment::parse(noise);
  EXPECT_TRUE(fromNoise.databasePassphrase.isEmpty());
}

TEST(DeploymentFile, ShippedFilesLinkTheFirstTwoNewsItemsToTheServiceAndNotTheThird) {
  for (const char* file : {"resources/deployment.ini", "deploy/demo.ini"}) {
    const Deployment d = Deployment::fromFile(QStringLiteral(OSKU_TEST_SOURCE_DIR "/") + QLatin1String(file));
    // This stops the test early because the links below are compared with text built from the
    // domain.
    ASSERT_FALSE(d.serviceDomain.isEmpty()) << file;
    for (size_t i = 0; i < 2; ++i) {
      // Strict mode rejects a malformed link, where Qt's default mode would try to repair it.
      const QUrl link(d.newsItems[i].link, QUrl::StrictMode);
      EXPECT_TRUE(link.isValid() && link.scheme() == QLatin1String("https") && !link.host().isEmpty())
          << file << " item " << i + 1 << ": " << d.newsItems[i].link.toStdString();
    }
    EXPECT_EQ(d.newsItems[0].link, QStringLiteral("https://") + d.serviceDomain + u'/') << file;
    EXPECT_EQ(d.newsItems[1].link, d.supportPageUrl()) << file;
    EXPECT_TRUE(d.newsItems[2].link.isEmpty()) << file;
    for (const auto& item : d.newsItems) EXPECT_FALSE(item.title.isEmpty() || item.detail.isEmpty()) << file;
  }
}

}  // namespace
