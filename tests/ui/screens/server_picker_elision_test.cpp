// The server picker of the smallest main window (700 x 500) with the longest
// names of the demo's two server lists: the closed picker cuts a name that
// does not fit at its end with "…", never mid-letter, and the open list shows
// it whole. Pictures of both are written to <build>/screenshots/.
#include "demo/DemoServers.h"
#include "platform/settings/Deployment.h"
#include "session/manager/RDPManager.h"
#include "support/MainWindowReady.h"
#include "support/OwnDisplay.h"
#include "support/RuntimeSetupFixture.h"
#include "support/TestEnvironment.h"
#include "ui/app/ContentView.h"
#include "ui/kit/PickerComboBox.h"
#include "ui/kit/Style.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDir>

#include <algorithm>

namespace {

const bool kOwnDisplay = testsupport::requestOwnDisplay();

const QChar kEllipsis(0x2026);

// A demo list as the directory hands it over.
template <std::size_t N>
std::vector<ServerEntry> entries(const std::array<demo::DemoServer, N>& servers) {
  std::vector<ServerEntry> list;
  for (const demo::DemoServer& server : servers) {
    list.push_back(ServerEntry{demo::displayName(server), demo::kServerAddress, demo::kRemoteDesktopPort, 0, 0});
  }
  return list;
}

void capture(QWidget* widget, const QString& name) {
  const QString folder = QStringLiteral(OSKU_TEST_BINARY_DIR "/screenshots");
  QDir().mkpath(folder);
  const QString path = folder + u'/' + name + QStringLiteral(".png");
  EXPECT_TRUE(widget->grab().save(path)) << path.toStdString();
}

TEST(ServerPickerElision, TheSmallestWindowCutsALongNameAtItsEndAndTheOpenListShowsItWhole) {
  ASSERT_NE(testsupport::ownDisplay(), nullptr) << testsupport::ownDisplayFailure().toStdString();
  ui::Style::installIconTheme();  // as the application does at start
  platform::Deployment deployment;  // no service hosts: nothing leaves the machine
  deployment.serviceDomain = QStringLiteral("osku.example");
  platform::Deployment::setCurrentForTests(deployment);
  const testsupport::RuntimeSetupFixture runtime;

  ContentView window;
  window.resize(ContentView::kMinimumWidth, 500);
  window.show();
  ASSERT_TRUE(testsupport::waitUntilReady(window));
  ASSERT_EQ(window.size(), QSize(700, 500));
  // The first fetch, 0.6 s after the start, empties the list while there are no credentials.
  testsupport::pumpEvents(std::chrono::seconds(1));
  auto* picker = window.findChild<ui::PickerComboBox*>(QStringLiteral("serverBox"));
  ASSERT_NE(picker, nullptr);

  struct List {
    const char* name;
    std::vector<ServerEntry> servers;
  };
  for (const List& list : {List{"first", entries(demo::kFirstSchemaServers)},
                           List{"second", entries(demo::kSecondSchemaServers)}}) {
    SCOPED_TRACE(list.name);
    const ServerEntry longest = *std::max_element(
        list.servers.cbegin(), list.servers.cend(),
        [](const ServerEntry& a, const ServerEntry& b) { return a.name.size() < b.name.size(); });
    window.rdpManager()->servers = list.servers;
    window.rdpManager()->selectedServer = longest;
    testsupport::pumpEvents(std::chrono::milliseconds(250));
    ASSERT_TRUE(picker->isVisible());
    ASSERT_EQ(picker->currentText(), longest.name);

    const QString shown = picker->displayedText();
    EXPECT_TRUE(shown.endsWith(kEllipsis)) << shown.toStdString();
    EXPECT_TRUE(longest.name.startsWith(shown.chopped(1))) << shown.toStdString();
    capture(&window, QStringLiteral("window-700x500-picker-%1-list").arg(QLatin1String(list.name)));

    // Looked at as it opens: on a display without a window manager the pop-up
    // may lose its pointer grab, and with it its place on screen, soon after.
    picker->showPopup();
    QAbstractItemView* view = picker->view();
    ASSERT_TRUE(view->isVisible());
    const QModelIndex row = picker->model()->index(picker->currentIndex(), 0);
    EXPECT_GE(view->visualRect(row).width(), view->sizeHintForIndex(row).width())
        << "the open list has room for the whole name";
    capture(view->window(), QStringLiteral("window-700x500-picker-%1-list-open").arg(QLatin1String(list.name)));
    picker->hidePopup();
  }
}

}  // namespace
