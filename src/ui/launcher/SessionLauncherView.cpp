/*
 * Builds the launcher screen as two layers: the form, and an animation laid over it while the
 * manager's showLaunchOverlay flag is set. The form is a fixed header, a scrolling middle with the
 * sections, and a fixed bottom bar that calls back into handleLaunch. The make functions build the
 * widgets once, from the constructor, and hand them the manager, which holds the values they edit.
 * After that the only change this view makes to its own structure is adding and removing the
 * overlay.
 */
#include "ui/launcher/SessionLauncherView.h"

#include "session/manager/RDPManager.h"
#include "ui/kit/Binding.h"
#include "ui/kit/FlowLayout.h"
#include "ui/kit/GIFView.h"
#include "ui/kit/ScrollFocus.h"
#include "ui/kit/Style.h"
#include "ui/launcher/CustomAddressBlock.h"
#include "ui/launcher/LauncherBottomBar.h"
#include "ui/launcher/LauncherParts.h"
#include "ui/launcher/NewsBox.h"
#include "ui/launcher/PasswordBlock.h"
#include "ui/launcher/ServerPicker.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr int kHeaderBottomMargin = 16;
constexpr int kColumnSpacing = 16;
constexpr int kCheckboxSpacing = 24;
// Between the rows of checkboxes when they wrap.
constexpr int kCheckboxRowSpacing = 8;

using ui::launcher::kLabelSpacing;
using ui::launcher::kMargin;

// The column becomes the layout of the owner, which therefore must not have one yet. It comes back
// holding just the section label, and the caller adds the control that belongs beneath.
QVBoxLayout* labelledColumn(const QString& symbol, const QString& label, QWidget* owner) {
  auto* column = new QVBoxLayout(owner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kLabelSpacing);
  column->addWidget(ui::launcher::sectionLabel(symbol, label, owner));
  return column;
}

}  // namespace

// makeContent runs inside the initializer list and already uses the manager. Members are
// initialized in the order the class declares them, so rdpManager_ must stay declared before
// content_.
SessionLauncherView::SessionLauncherView(std::shared_ptr<RDPManager> rdpManager, QWidget* parent)
    : QWidget(parent), rdpManager_(std::move(rdpManager)), layers_(new QStackedLayout(this)), content_(makeContent()) {
  setObjectName(QStringLiteral("SessionLauncherView"));
  // Keeps all layers visible at once, so the form stays on screen behind the overlay. The default
  // mode would hide every layer but the current one.
  layers_->setStackingMode(QStackedLayout::StackAll);
  layers_->setContentsMargins(0, 0, 0, 0);
  layers_->addWidget(content_);
  ui::observe(this, rdpManager_->showLaunchOverlay, [this](bool shown) { showLaunchOverlay(shown); });
}

QWidget* SessionLauncherView::makeContent() {
  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("launcherContent"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QLabel(QStringLiteral("Login Credentials"), content);
  header->setObjectName(QStringLiteral("launcherHeader"));
  ui::Style::setTextStyle(header, ui::Style::TextStyle::title2, true);
  auto* headerRow = new QVBoxLayout();
  headerRow->setContentsMargins(kMargin, kMargin, kMargin, kHeaderBottomMargin);
  headerRow->addWidget(header);
  column->addLayout(headerRow);
  column->addWidget(ui::Style::divider(content));

  auto* scroll = new QScrollArea(content);
  scroll->setObjectName(QStringLiteral("launcherScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the sections follow the width of the viewport, which is what makes the flow layouts
  // inside them wrap.
  scroll->setWidgetResizable(true);
  // Rows wrap to the width they get; should anything still be wider, it can
  // be scrolled to rather than cut off.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setWidget(makeSections(scroll));
  ui::keepFocusInView(scroll);
  // Only the scroll area stretches, so spare or missing height is taken up here while the header
  // and the bottom bar stay in view.
  column->addWidget(scroll, 1);

  column->addWidget(ui::Style::divider(content));
  // The bar is a descendant of this view and is destroyed with it, so the captured pointer stays
  // valid for as long as the bar can call it.
  column->addWidget(new LauncherBottomBar(*rdpManager_, [this] { handleLaunch(); }, content));
  return content;
}

QWidget* SessionLauncherView::makeSections(QWidget* parent) {
  auto* sections = new QWidget(parent);
  sections->setObjectName(QStringLiteral("launcherSections"));
  auto* layout = new QVBoxLayout(sections);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  layout->setSpacing(ui::launcher::kSectionSpacing);
  layout->addWidget(makeCredentialsRow(sections));
  layout->addWidget(new CustomAddressBlock(*rdpManager_, sections));
  layout->addWidget(new PasswordBlock(*rdpManager_, sections));
  layout->addWidget(makeOptionsRow(sections));
  layout->addWidget(makeNewsSection(sections));
  // Takes the leftover height, so that in a tall window the sections stay together at the top
  // instead of spreading out.
  layout->addStretch(1);
  return sections;
}

QWidget* SessionLauncherView::makeCredentialsRow(QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("credentialsRow"));
  // Side by side while both fit, one above the other when they do not.
  auto* columns = new ui::FlowLayout(kColumnSpacing, ui::launcher::kSectionSpacing, true, row);

  auto* user = new QWidget(row);
  QVBoxLayout* userColumn = labelledColumn(QStringLiteral("person"), QStringLiteral("USERNAME"), user);
  auto* username = new QLineEdit(user);
  username->setObjectName(QStringLiteral("usernameField"));
  username->setPlaceholderText(QStringLiteral("Enter username"));
  username->setAccessibleName(QStringLiteral("Username"));
  userColumn->addWidget(username);
  // The field is bound straight to the manager's value, so nothing has to be collected from it at
  // launch.
  ui::bindText(rdpManager_->username, username);
  columns->addWidget(user);

  auto* server = new QWidget(row);
  QVBoxLayout* serverColumn = labelledColumn(QStringLiteral("server.rack"), QStringLiteral("SERVER / LOCATION"), server);
  serverColumn->addWidget(new ServerPicker(*rdpManager_, server));
  columns->addWidget(server);
  return row;
}

QWidget* SessionLauncherView::makeOptionsRow(QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("optionsRow"));
  // Wraps onto further rows when the four do not fit on one.
  auto* layout = new ui::FlowLayout(kCheckboxSpacing, kCheckboxRowSpacing, false, row);

  // One row of the checkbox table. The value is a reference to the manager's own published
  // setting, so binding through it reaches the manager and not a copy. The table itself is gone
  // when the function returns, but the settings it refers to live on in the manager.
  struct Option {
    const char* objectName;
    QString title;
    platform::Published<bool>& value;
  };
  const Option options[] = {
      {"autoLaunchBox", QStringLiteral("Auto Launch"), rdpManager_->autoLaunch},
      {"rememberUsernameBox", QStringLiteral("Remember Username"), rdpManager_->rememberUsername},
      {"rememberPasswordBox", QStringLiteral("Remember Password"), rdpManager_->rememberPassword},
      {"enableSoundBox", QStringLiteral("Enable Sound"), rdpManager_->enableSound},
  };
  // The boxes appear in table order. A further option needs only another table entry, with an
  // object name of its own.
  for (const Option& option : options) {
    auto* box = new QCheckBox(option.title, row);
    box->setObjectName(QLatin1String(option.objectName));
    ui::Style::setTextStyle(box, ui::Style::TextStyle::callout);
    ui::bindChecked(option.value, box);
    layout->addWidget(box);
  }
  return row;
}

QWidget* SessionLauncherView::makeNewsSection(QWidget* parent) {
  auto* section = new QWidget(parent);
  section->setObjectName(QStringLiteral("newsSection"));
  QVBoxLayout* column = labelledColumn(QStringLiteral("newspaper"), QStringLiteral("NEWS / STATS"), section);
  column->addWidget(new NewsBox(*rdpManager_, section));
  return section;
}

void SessionLauncherView::showLaunchOverlay(bool shown) {
  // Whether overlay_ is null is the only record of the current state. A repeated true finds an
  // overlay and returns, and a repeated false finds none and returns, so there is never a second
  // overlay. Only a real change gets past this line.
  if (shown == !overlay_.isNull()) return;
  if (shown) {
    overlay_ = new GIFView(QStringLiteral("Osku_launcher1"), this);  // owned by this view
    layers_->addWidget(overlay_);
    layers_->setCurrentWidget(overlay_);
    // With all layers visible, the stacking order decides which one is drawn on top and receives
    // the mouse.
    overlay_->raise();
  } else {
    // Deleting the widget also takes it out of the layout and clears the QPointer, so the next
    // request to show finds overlay_ null and builds a new animation.
    delete overlay_.data();
    layers_->setCurrentWidget(content_);
  }
  // Covered controls take no keyboard input either.
  content_->setEnabled(!shown);
}
