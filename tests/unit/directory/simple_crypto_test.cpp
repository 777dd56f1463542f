// Opening the deployment's enciphered database account.
#include "directory/OskuSimpleCrypto.h"
#include "platform/settings/Deployment.h"
#include "support/SealedBox.h"

#include <gtest/gtest.h>

namespace {

// The same phrase goes into the deployment in SetUp and into the sealing helpers, so a box opens
// only where both sides agree on it.
const QString kPhrase = QStringLiteral("seventeen chars!!");

class SimpleCrypto : public ::testing::Test {
 protected:
  void SetUp() override {
    // The current deployment is shared by the whole process, so it is kept here and put back in
    // TearDown, and later tests see it unchanged.
    saved_ = platform::Deployment::current();
    platform::Deployment deployment = saved_;
    deployment.databasePassphrase = kPhrase;
    platform::Deployment::setCurrentForTests(deployment);
  }
  void TearDown() override { platform::Deployment::setCurrentForTests(saved_); }
  platform::Deployment saved_;
};

TEST_F(SimpleCrypto, OpensABoxSealedUnderThePassPhrase) {
  EXPECT_EQ(OskuSimpleCrypto::decrypt(testsupport::sealForDeployment("osku_reader", kPhrase)), "osku_reader");
  // A hex escape takes in every hex digit that follows it, so the text after each escaped byte
  // must start with something else, as "ss" and "rd" do.
  const QString unicode = QString::fromUtf8("p\xC3\xA4ss w\xC3\xB6rd \xE2\x9C\x93");
  EXPECT_EQ(OskuSimpleCrypto::decrypt(testsupport::sealForDeployment(unicode.toUtf8(), kPhrase)), unicode);
}

TEST_F(SimpleCrypto, EveryFailureGivesTheEmptyText) {
  const QString good = testsupport::sealForDeployment("osku_reader", kPhrase);
  QByteArray tampered = QByteArray::fromBase64(good.toLatin1());
  // Flipping one bit leaves both the length and the Base64 form valid, so the refusal has to come
  // from the contents of the box.
  tampered[14] = static_cast<char>(tampered[14] ^ 0x01);
  // The padding case needs a box whose length is not a multiple of three, since Base64 would
  // otherwise add no "=" to leave out.
  const QByteArray box = testsupport::sealBox("x", kPhrase);

  const std::vector<std::pair<const char*, QString>> cases = {
      {"not Base64", QStringLiteral("not base64 at all!")},
      {"Base64 with a stray character", good.left(8) + QLatin1Char('*') + good.mid(9)},
      {"Base64 without its padding", QString::fromLatin1(box.toBase64(QByteArray::OmitTrailingEquals))},
      {"empty", QString()},
      {"12 bytes", QString::fromLatin1(QByteArray(12, 'n').toBase64())},
      {"27 bytes", QString::fromLatin1(QByteArray(27, 'n').toBase64())},
      {"another key", testsupport::sealForDeployment("osku_reader", QStringLiteral("another pass phrase"))},
      {"tampered", QString::fromLatin1(tampered.toBase64())},
      {"not UTF-8 inside", testsupport::sealForDeployment(QByteArray("\xC3\x28", 2), kPhrase)},
  };
  // Qt compares a null and an empty QString as equal, so either one passes here.
  for (const auto& [name, text] : cases) EXPECT_EQ(OskuSimpleCrypto::decrypt(text), QString()) << name;
}

TEST_F(SimpleCrypto, EmptyPlainTextInAMinimalBoxOpensToEmpty) {
  // An empty text still takes 28 bytes, which is why the failure table uses 27 as the length just
  // too short.
  EXPECT_EQ(testsupport::sealBox({}, kPhrase).size(), 28);
  // The result equals that of a failure, so a caller cannot tell an empty plain text from a box
  // that did not open.
  EXPECT_EQ(OskuSimpleCrypto::decrypt(testsupport::sealForDeployment({}, kPhrase)), QString());
}

}  // namespace
