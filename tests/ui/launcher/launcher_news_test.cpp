// The news box: items in order, dividers between them, links only for web
// addresses and opened through the host layer, rebuilt when the list changes.
#include "support/launcher/LauncherHarness.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using testsupport::LauncherHarness;
using testsupport::waitUntil;

// Writes lists of news items to the manager and checks the widgets that the news box builds from
// them. item() makes an entry whose detail is its title plus " detail", and showNews() hands over
// a list and returns once the old widgets are gone and the new number is there. The tests then
// look up titles, details, links and dividers by object name inside the box. Because the rebuild
// comes on a later turn, a test that changes the list must go through showNews() before it looks.
RDPManager::NewsItem item(const QString& title, std::optional<QString> link = std::nullopt) {
  RDPManager::NewsItem news;
  news.title = title;
  news.detail = title + QStringLiteral(" detail");
  news.link = std::move(link);
  return news;
}

class NewsBoxTest : public ::testing::Test {
 protected:
  QWidget* box() { return launcher.find(QStringLiteral("newsBox")); }
  template <typename T = QWidget>
  QList<T*> all(const QString& name) {
    return box()->findChildren<T*>(name);
  }
  // Replaces the news and waits for the box, which rebuilds as a whole on a later turn.
  void showNews(std::vector<RDPManager::NewsItem> items) {
    // A QPointer turns null when its widget is destroyed. The count alone would not do: when two
    // items replace two others, it is right before the rebuild has even begun.
    QList<QPointer<QWidget>> shown;
    for (QWidget* old : all(QStringLiteral("newsItem"))) shown << old;
    // The count is taken before the move below, which leaves the vector without its items.
    const auto count = static_cast<qsizetype>(items.size());
    launcher.manager().news = std::move(items);
    ASSERT_TRUE(waitUntil([&] {
      return std::all_of(shown.begin(), shown.end(), [](const auto& old) { return old.isNull(); }) &&
             all(QStringLiteral("newsItem")).size() == count;
    }));
  }

  LauncherHarness launcher;
};

TEST_F(NewsBoxTest, ShowsTheBuiltInItemsAtStart) {
  EXPECT_EQ(all(QStringLiteral("newsItem")).size(), 3);
  EXPECT_EQ(all(QStringLiteral("newsDivider")).size(), 2);
}

TEST_F(NewsBoxTest, ADividerFollowsEveryItemButTheLast) {
  // Pairs of items and expected dividers: one less than the items, and none for an empty list. The
  // empty list comes last, after five items, so it also checks that old items and dividers are
  // cleared away.
  const std::pair<int, int> cases[] = {{1, 0}, {2, 1}, {3, 2}, {5, 4}, {0, 0}};
  for (const auto& [items, dividers] : cases) {
    std::vector<RDPManager::NewsItem> news;
    for (int index = 0; index < items; ++index) news.push_back(item(QStringLiteral("Item %1").arg(index)));
    showNews(news);
    EXPECT_EQ(all(QStringLiteral("newsItem")).size(), items);
    EXPECT_EQ(all(QStringLiteral("newsDivider")).size(), dividers) << items << " items";
  }
}

TEST_F(NewsBoxTest, ItemsShowTitleAndDetailInOrder) {
  showNews({item(QStringLiteral("First")), item(QStringLiteral("Second & <more>"))});
  const auto titles = all<QLabel>(QStringLiteral("newsTitle"));
  const auto details = all<QLabel>(QStringLiteral("newsDetail"));
  ASSERT_EQ(titles.size(), 2);
  EXPECT_EQ(titles[0]->text(), QStringLiteral("First"));
  EXPECT_EQ(titles[1]->text(), QStringLiteral("Second & <more>"));
  EXPECT_EQ(titles[1]->textFormat(), Qt::PlainText) << "news text is never read as markup";
  EXPECT_TRUE(titles[0]->font().bold());
  EXPECT_EQ(details[1]->text(), QStringLiteral("Second & <more> detail"));
}

TEST_F(NewsBoxTest, ALinkShowsOnlyForAWebAddress) {
  struct Case {
    std::optional<QString> link;
    bool shown;
  };
  // A link needs a valid http or https address. A missing and an empty link both count as none,
  // the space makes the host in "exa mple.com" invalid, and the last two are refused for their
  // scheme.
  const Case cases[] = {
      {QStringLiteral("https://osku.example/news?id=1"), true},
      {QStringLiteral("http://osku.example/"), true},
      {std::nullopt, false},
      {QString(), false},
      {QStringLiteral("not a url"), false},
      {QStringLiteral("https://exa mple.com"), false},
      {QStringLiteral("file:///etc/passwd"), false},
      {QStringLiteral("javascript:alert(1)"), false},
  };
  for (const Case& test : cases) {
    showNews({item(QStringLiteral("Linked"), test.link), item(QStringLiteral("Plain"))});
    const auto links = all<QLabel>(QStringLiteral("newsLink"));
    // This check must end the test when it fails, because links[0] is read below.
    ASSERT_EQ(links.size(), test.shown ? 1 : 0) << test.link.value_or(QStringLiteral("<none>"));
    EXPECT_EQ(all(QStringLiteral("newsItem")).size(), 2) << "the rest of the item shows";
    if (test.shown) {
      EXPECT_TRUE(links[0]->text().contains(test.link->toHtmlEscaped()));
    }
  }
}

TEST_F(NewsBoxTest, OtherChangesOfTheManagerLeaveTheShownItemsAlone) {
  showNews({item(QStringLiteral("Status"), QStringLiteral("https://osku.example/status"))});
  // Holding the widget itself tells a kept link from a rebuilt one, which a new lookup by name
  // could not do.
  const QPointer<QWidget> link = box()->findChild<QWidget*>(QStringLiteral("newsLink"));
  ASSERT_FALSE(link.isNull());
  launcher.manager().statusText = QStringLiteral("3 servers loaded");
  launcher.manager().customIP = QStringLiteral("10.0.0.1");
  // A rebuild would come on a later turn, so the check below means something only after events
  // have run.
  testsupport::pumpEvents(std::chrono::milliseconds(100));
  EXPECT_FALSE(link.isNull()) << "a link under the pointer is not torn down by unrelated changes";
}

TEST_F(NewsBoxTest, ClickingALinkOpensItThroughTheHostLayer) {
  const QString address = QStringLiteral("https://osku.example/status");
  showNews({item(QStringLiteral("Status"), address)});
  auto* link = box()->findChild<QLabel*>(QStringLiteral("newsLink"));
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(launcher.opened.empty());

  // Six pixels in from the left edge and halfway down, the point lies on the drawn text and not in
  // the empty room that may follow it.
  const QPointF onText(link->contentsRect().left() + 6, link->contentsRect().center().y());
  const QPointF global = link->mapToGlobal(onText);
  QMouseEvent down(QEvent::MouseButtonPress, onText, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(link, &down);
  // On a release the set of buttons still held no longer includes the one let go, hence NoButton
  // here and LeftButton in the press.
  QMouseEvent up(QEvent::MouseButtonRelease, onText, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(link, &up);

  // sendEvent() delivers before it returns, so no wait is needed. The size is checked first
  // because front() needs an element.
  ASSERT_EQ(launcher.opened.size(), 1u);
  EXPECT_EQ(launcher.opened.front(), QUrl(address));
}

}  // namespace
