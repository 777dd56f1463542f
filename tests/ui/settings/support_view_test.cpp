/*
 * Builds the support page under a chosen web domain and checks its texts, the order of its
 * elements and whether it offers a portal link. SupportDeployment puts the domain and a recording
 * URL opener in force, then the view is created and read, and a click on the link ends up in the
 * recorded list. The deployment has to be created before the view and outlive it, which the
 * declaration order in the tests ensures.
 */
#include "platform/desktop/Desktop.h"
#include "platform/settings/Deployment.h"
#include "ui/settings/SupportView.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>

namespace {

// Puts a deployment with the given web domain in force and records the
// addresses the screen opens; both are put back when dropped.
class SupportDeployment {
 public:
  // Starts from a copy of the current deployment and replaces just the domain, so the other values
  // stay as they were.
  explicit SupportDeployment(const QString& domain) {
    platform::Deployment deployment = platform::Deployment::current();
    deployment.serviceDomain = domain;
    platform::Deployment::setCurrentForTests(deployment);
    // The opener keeps a pointer to this object and appends to its list. The destructor therefore
    // removes it before the list is gone.
    platform::setUrlOpenerForTests([this](const QUrl& url) { opened.push_back(url); });
  }
  ~SupportDeployment() {
    platform::setUrlOpenerForTests({});
    platform::Deployment::reloadForTests();
  }
  // A copy would have its own list while the opener went on filling the first one, and its
  // destructor would undo the setup early.
  SupportDeployment(const SupportDeployment&) = delete;
  SupportDeployment& operator=(const SupportDeployment&) = delete;

  std::vector<QUrl> opened;
};

// The object names of the page's elements between its two flexible spaces, top to bottom.
QStringList elementsOf(const SupportView& view) {
  QStringList names;
  const QLayout* column = view.layout();
  for (int i = 0; i < column->count(); ++i) {
    // A layout item that is a spacer has no widget and is passed over, so the flexible spaces
    // leave no gap in the list.
    if (const QWidget* widget = column->itemAt(i)->widget()) names << widget->objectName();
  }
  return names;
}

const QStringList kWithLink{QStringLiteral("supportSymbol"), QStringLiteral("supportTitle"),
                            QStringLiteral("supportText"), QStringLiteral("supportPortalLink"),
                            QStringLiteral("supportHours")};
const QStringList kWithoutLink{QStringLiteral("supportSymbol"), QStringLiteral("supportTitle"),
                               QStringLiteral("supportText"), QStringLiteral("supportHours")};

TEST(SupportViewTest, ShowsTheContactTexts) {
  SupportDeployment deployment(QStringLiteral("osku.example"));
  SupportView view;
  view.resize(510, 500);
  view.show();
  EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("supportTitle"))->text(), QStringLiteral("We're here to help"));
  auto* text = view.findChild<QLabel*>(QStringLiteral("supportText"));
  EXPECT_EQ(text->text(), QStringLiteral("Reach out to the Brevandt support team for assistance with your Osku "
                                         "connection or account."));
  EXPECT_TRUE(text->wordWrap());
  EXPECT_LE(text->width(), 300);
  // The label could keep its width limit and still cut off text. Comparing its height with what
  // the wrapped text needs at that width rules this out.
  EXPECT_EQ(text->height(), text->heightForWidth(text->width())) << "every wrapped line has its room";
  EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("supportHours"))->text(),
            QStringLiteral(u"Available 8:30am \u2013 5:30pm EST \u00B7 24-hour online chat"));
  EXPECT_FALSE(view.findChild<QLabel*>(QStringLiteral("supportSymbol"))->pixmap().isNull());
}

TEST(SupportViewTest, ValidSupportAddressGivesALinkThatOpensIt) {
  SupportDeployment deployment(QStringLiteral("osku.example"));
  SupportView view;
  view.show();
  EXPECT_EQ(elementsOf(view), kWithLink);

  auto* link = view.findChild<QPushButton*>(QStringLiteral("supportPortalLink"));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->text(), QStringLiteral("Visit Support Portal"));
  QTest::mouseClick(link, Qt::LeftButton);
  // Fatal, since the next line reads the first entry. The exact count also catches a click that
  // opens the address twice.
  ASSERT_EQ(deployment.opened.size(), 1u);
  EXPECT_EQ(deployment.opened[0], QUrl(QStringLiteral("https://osku.example/support")));
}

TEST(SupportViewTest, AddressThatIsNoUsableUrlLeavesTheLinkOut) {
  // No domain ("https:///support" names no host), a space in the host, an open IPv6 bracket.
  for (const QString& domain : {QString(), QStringLiteral("osku example.com"), QStringLiteral("[::1")}) {
    SCOPED_TRACE(domain.toStdString());
    SupportDeployment deployment(domain);
    SupportView view;
    view.show();
    EXPECT_EQ(elementsOf(view), kWithoutLink);
    // The button must not exist at all; a hidden one would still be found here.
    EXPECT_EQ(view.findChild<QPushButton*>(QStringLiteral("supportPortalLink")), nullptr);
    EXPECT_TRUE(deployment.opened.empty());
  }
}

}  // namespace
