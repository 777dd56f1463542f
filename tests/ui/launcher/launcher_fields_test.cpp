// The launcher's text fields, check boxes and password visibility, driven by
// object name against a real session manager.
#include "support/launcher/LauncherHarness.h"
#include "ui/kit/Style.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using testsupport::LauncherHarness;

// Counts what a value's subscribers receive after the subscription's own first delivery.
template <typename T>
class DeliveryCount {
 public:
  // The callback captures this, so an object of this class has to stay where it was built for as
  // long as the subscription lives.
  explicit DeliveryCount(platform::Published<T>& value)
      : subscription_(value.subscribe([this](const T&) { ++count_; })) {}
  // Subscribing delivers the current value once at the start; taking that one off leaves the
  // deliveries caused by the test.
  int later() const { return count_ - 1; }

 private:
  // Must stay declared before the subscription. Members are initialised in this order, and the
  // first delivery already increments the counter while the subscription is being made.
  // Destruction runs the other way round, so the subscription ends first.
  int count_ = 0;
  platform::Subscription subscription_;
};

struct TextFieldCase {
  const char* field;
  // A pointer to a member picks the value on the manager that belongs to the field, so one test
  // body serves every field.
  platform::Published<QString> RDPManager::*value;
};

class TextFieldTest : public ::testing::TestWithParam<TextFieldCase> {};

TEST_P(TextFieldTest, EveryKeystrokeReachesTheManagerAndItsChangesComeBackWithoutEcho) {
  LauncherHarness launcher;
  auto* field = launcher.find<QLineEdit>(QLatin1String(GetParam().field));
  ASSERT_NE(field, nullptr);
  // The member accesses bind tighter than .*, so the parameter's pointer is read first and then
  // applied to the manager.
  platform::Published<QString>& value = launcher.manager().*GetParam().value;
  // Created before any typing, so its baseline is the untouched value.
  DeliveryCount<QString> deliveries(value);

  field->setFocus();
  LauncherHarness::type(field, QStringLiteral("ab1"));
  EXPECT_EQ(value(), QStringLiteral("ab1"));
  // Typing "ab1" is three keystrokes and so three deliveries; a field that wrote only when editing
  // finished would give one.
  EXPECT_EQ(deliveries.later(), 3) << "one write per keystroke";

  value = QStringLiteral("from manager");
  EXPECT_EQ(field->text(), QStringLiteral("from manager"));
  // The total is the 3 keystrokes plus the one assignment above.
  EXPECT_EQ(deliveries.later(), 4) << "showing the manager's value writes nothing back";

  // Typing goes on from the manager's text, with the cursor at its end: "from manager" loses its
  // last letter. This shows that the link from field to manager survives an update from the other
  // side.
  LauncherHarness::press(field, Qt::Key_Backspace);
  EXPECT_EQ(value(), QStringLiteral("from manage"));
}

INSTANTIATE_TEST_SUITE_P(Fields, TextFieldTest,
                         ::testing::Values(TextFieldCase{"usernameField", &RDPManager::username},
                                           TextFieldCase{"passwordField", &RDPManager::password},
                                           TextFieldCase{"customAddressField", &RDPManager::customIP}));

struct CheckBoxCase {
  const char* box;
  const char* title;
  // As with the text fields, the value on the manager that the box shows and sets.
  platform::Published<bool> RDPManager::*value;
};

class CheckBoxTest : public ::testing::TestWithParam<CheckBoxCase> {};

TEST_P(CheckBoxTest, EveryClickReachesTheManagerAndItsChangesComeBackWithoutEcho) {
  LauncherHarness launcher;
  auto* box = launcher.find<QCheckBox>(QLatin1String(GetParam().box));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QLatin1String(GetParam().title));
  platform::Published<bool>& value = launcher.manager().*GetParam().value;
  // The box must match before anything is clicked, since the values may start as either true or
  // false.
  EXPECT_EQ(box->isChecked(), value());
  DeliveryCount<bool> deliveries(value);

  // The test works from whatever the option starts as: the click flips it and the assignment below
  // restores it, which makes two deliveries in all.
  const bool before = value();
  box->click();
  EXPECT_EQ(value(), !before);
  EXPECT_EQ(deliveries.later(), 1);

  value = before;
  EXPECT_EQ(box->isChecked(), before);
  EXPECT_EQ(deliveries.later(), 2) << "showing the manager's value writes nothing back";
}

INSTANTIATE_TEST_SUITE_P(Options, CheckBoxTest,
                         ::testing::Values(CheckBoxCase{"autoLaunchBox", "Auto Launch", &RDPManager::autoLaunch},
                                           CheckBoxCase{"rememberUsernameBox", "Remember Username",
                                                        &RDPManager::rememberUsername},
                                           CheckBoxCase{"rememberPasswordBox", "Remember Password",
                                                        &RDPManager::rememberPassword},
                                           CheckBoxCase{"enableSoundBox", "Enable Sound", &RDPManager::enableSound}));

TEST(PasswordVisibilityTest, ShowAndHideSwapTheFieldTheButtonAndTheWarning) {
  LauncherHarness launcher;
  auto* field = launcher.find<QLineEdit>(QStringLiteral("passwordField"));
  auto* toggle = launcher.find<QAbstractButton>(QStringLiteral("showPasswordButton"));
  auto* warning = launcher.find(QStringLiteral("passwordWarning"));
  // All three pointers are checked here, because the lambda and the clicks below use them without
  // a check.
  ASSERT_TRUE(field && toggle && warning);
  EXPECT_EQ(field->placeholderText(), QStringLiteral("Enter password"));
  LauncherHarness::type(field, QStringLiteral("s3cret"));

  // Runs once for the initial state and again after the manager hides the password, so both must
  // look exactly alike.
  const auto expectHidden = [&] {
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(toggle->text(), QStringLiteral("Show"));
    EXPECT_EQ(toggle->palette().color(QPalette::ButtonText), ui::Style::primary(field));
    EXPECT_FALSE(warning->isVisible());
  };
  expectHidden();

  toggle->click();
  EXPECT_TRUE(launcher.manager().showPassword());
  EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(field->text(), QStringLiteral("s3cret")) << "the plain field shows the same text";
  EXPECT_EQ(toggle->text(), QStringLiteral("Hide"));
  EXPECT_EQ(toggle->palette().color(QPalette::ButtonText), ui::Style::orange());
  // isVisible() is true only if every parent is shown as well, so this check depends on the
  // harness having its window on screen.
  EXPECT_TRUE(warning->isVisible());
  auto* warningText = launcher.find<QLabel>(QStringLiteral("passwordWarningText"));
  ASSERT_NE(warningText, nullptr);
  EXPECT_EQ(warningText->text(), QStringLiteral("Password is visible on screen. Avoid screen sharing."));

  // No click is involved here, so the field, the button and the warning have to follow the
  // published value and not the button's own handler.
  launcher.manager().showPassword = false;  // from the manager's side, too
  expectHidden();
  EXPECT_EQ(field->text(), QStringLiteral("s3cret"));
}

TEST(LauncherStateTest, ANewScreenOnTheSameManagerShowsEverythingAsItWas) {
  LauncherHarness launcher;
  LauncherHarness::type(launcher.find<QLineEdit>(QStringLiteral("usernameField")), QStringLiteral("alice"));
  launcher.find<QAbstractButton>(QStringLiteral("showPasswordButton"))->click();
  launcher.find<QCheckBox>(QStringLiteral("autoLaunchBox"))->click();
  // The state is built up in three ways, by typing, by clicking and by assignment, and all of it
  // has to reside in the manager for the second screen to find it.
  launcher.manager().customIP = QStringLiteral("10.2.3.4");

  // Built after the values were set, so it must show what they are now and cannot wait for a
  // change. It is never shown, which is why the checks read texts and modes and not visibility.
  SessionLauncherView again(launcher.manager().shared_from_this());
  EXPECT_EQ(again.findChild<QLineEdit*>(QStringLiteral("usernameField"))->text(), QStringLiteral("alice"));
  EXPECT_EQ(again.findChild<QLineEdit*>(QStringLiteral("passwordField"))->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(again.findChild<QAbstractButton*>(QStringLiteral("showPasswordButton"))->text(), QStringLiteral("Hide"));
  EXPECT_TRUE(again.findChild<QCheckBox*>(QStringLiteral("autoLaunchBox"))->isChecked());
  EXPECT_EQ(again.findChild<QLineEdit*>(QStringLiteral("customAddressField"))->text(), QStringLiteral("10.2.3.4"));
}

TEST(LauncherTextsTest, HeaderPlaceholdersAndSectionLabelsReadAsTheScreenNamesThem) {
  LauncherHarness launcher;
  auto* header = launcher.find<QLabel>(QStringLiteral("launcherHeader"));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->text(), QStringLiteral("Login Credentials"));
  EXPECT_TRUE(header->font().bold());
  EXPECT_EQ(launcher.find<QLineEdit>(QStringLiteral("usernameField"))->placeholderText(),
            QStringLiteral("Enter username"));
  EXPECT_EQ(launcher.find<QLineEdit>(QStringLiteral("customAddressField"))->placeholderText(),
            QStringLiteral("e.g. 192.0.2.10 or rdp.example.test"))
      << "the deployment's example address and host name";

  QStringList texts;
  // Collects the text of every label, so the sections are found without object names and in any
  // order. The match is on the whole text: a label that merely contains the word does not count.
  for (const QLabel* label : launcher.view().findChildren<QLabel*>()) texts << label->text();
  for (const char* section : {"USERNAME", "SERVER / LOCATION", "CUSTOM SERVER IP", "PASSWORD", "NEWS / STATS"}) {
    EXPECT_TRUE(texts.contains(QLatin1String(section))) << section;
  }
}

}  // namespace
