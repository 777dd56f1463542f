// Text that comes from outside (the directory's server names, the news
// service, the session's status and alerts) is shown as the characters it
// holds: markup in it is never drawn as formatting or images.
#include "session/manager/RDPManager.h"
#include "support/TestEnvironment.h"
#include "support/launcher/LauncherHarness.h"
#include "ui/app/ManagerAlert.h"
#include "ui/kit/ClampedText.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/LinkLabel.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>

namespace {

// Feeds text that a rich-text label would turn into bold type, an image or a link through the
// manager's properties, then checks the widgets that show it. Each test writes to the manager
// first and looks the widgets up by object name afterwards. Labels go through expectLiteral, while
// the picker's rows and the alert's labels are checked in place. Where a widget can report what it
// drew, that is compared as well as the text it holds.
const QStringList kMarkup{QStringLiteral("<b>x</b>"), QStringLiteral("<img src=\"file:///etc/hosts\">"),
                          QStringLiteral("<a href=\"https://evil.example/\">Oslo</a> &amp; more")};

// What a label draws: its text as plain characters, never parsed.
void expectLiteral(const QLabel* label, const QString& text) {
  ASSERT_NE(label, nullptr);
  // The format has to be checked apart from the text: QLabel's text() returns the source string
  // even when it is drawn as rich text, and the default format, AutoText, guesses from the
  // content.
  EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
  EXPECT_EQ(label->text(), text) << label->objectName().toStdString();
}

class LauncherMarkupTest : public ::testing::Test {
 protected:
  testsupport::LauncherHarness launcher;
};

TEST_F(LauncherMarkupTest, ServerNamesShowLiterallyInThePickerAndTheStatusLine) {
  for (const QString& name : kMarkup) {
    SCOPED_TRACE(name.toStdString());
    const ServerEntry entry{name, QStringLiteral("10.0.0.1"), 4300, 0, 0};
    launcher.manager().servers = {entry};
    launcher.manager().selectedServer = entry;
    auto* box = launcher.find<QComboBox>(QStringLiteral("serverBox"));
    EXPECT_EQ(box->currentText(), name);
    EXPECT_EQ(box->itemText(0), name);

    launcher.manager().statusText = QStringLiteral("Connecting to ") + name + QStringLiteral("...");
    auto* status = launcher.find<ui::ElidedLabel>(QStringLiteral("statusLabel"));
    expectLiteral(status, launcher.manager().statusText());
    // Three characters are enough to tell, and they survive shortening of a long line: for
    // "<b>x</b>" the drawn text must start with "Connecting to <b>", which a parsed tag would not
    // leave behind.
    EXPECT_TRUE(status->shownText().startsWith(QStringLiteral("Connecting to ") + name.left(3)))
        << status->shownText().toStdString();
  }
}

TEST_F(LauncherMarkupTest, ServerListMessageShowsLiterally) {
  launcher.manager().servers = {};
  launcher.manager().serverListMessage = kMarkup[1];
  expectLiteral(launcher.find<QLabel>(QStringLiteral("serverListMessage")), kMarkup[1]);
}

TEST_F(LauncherMarkupTest, NewsTitlesTextsAndLinksShowLiterally) {
  launcher.manager().news = {RDPManager::NewsItem{QUuid::createUuid(), kMarkup[0], kMarkup[1],
                                                  QStringLiteral("https://osku.example/?a=1&amp;b=2")}};
  // The news box rebuilds on a later turn of the event loop, so a lookup right after the write
  // could still find the old items.
  testsupport::pumpEvents(std::chrono::milliseconds(50));
  auto* title = launcher.find<ui::ClampedText>(QStringLiteral("newsTitle"));
  expectLiteral(title, kMarkup[0]);
  EXPECT_EQ(title->shownLines().join(QString()), kMarkup[0]);
  expectLiteral(launcher.find<QLabel>(QStringLiteral("newsDetail")), kMarkup[1]);
  auto* link = launcher.find<ui::LinkLabel>(QStringLiteral("newsLink"));
  expectLiteral(link, QStringLiteral("https://osku.example/?a=1&amp;b=2"));
}

TEST_F(LauncherMarkupTest, AlertTitleAndMessageShowLiterally) {
  ManagerAlert alert(launcher.manager().shared_from_this(), &launcher.view());
  launcher.manager().showError(kMarkup[0], kMarkup[2]);
  ASSERT_TRUE(testsupport::waitUntil([&] { return alert.box() != nullptr && alert.box()->isVisible(); }));
  QStringList shown;
  for (const QLabel* label : alert.box()->findChildren<QLabel*>()) {
    // A message box can have labels without text, such as the one for its icon, and their format
    // does not matter here.
    if (label->text().isEmpty()) continue;
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    shown << label->text();
  }
  // contains() compares whole strings, so title and message must each fill a label of their own,
  // unchanged.
  EXPECT_TRUE(shown.contains(kMarkup[0])) << shown.join(u'|').toStdString();
  EXPECT_TRUE(shown.contains(kMarkup[2])) << shown.join(u'|').toStdString();
  alert.box()->close();
}

}  // namespace
