/*
 * Shows the known servers in a combo box or, when there are none, a message in its place, with a
 * refresh button at the end of the row. The list, the selection and the message come from the
 * manager through observers, and a choice made by the user is written back to it. rows_ mirrors
 * the combo box row for row, so an index into one is an index into the other, and showRows must
 * change both together.
 */
#include "ui/launcher/ServerPicker.h"

#include "session/manager/RDPManager.h"
#include "ui/kit/Binding.h"
#include "ui/kit/ClampedText.h"
#include "ui/kit/PickerComboBox.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Style.h"
#include "ui/launcher/LauncherParts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int kSpinnerSide = 16;
constexpr int kRowSpacing = 6;

}  // namespace

ServerPicker::ServerPicker(RDPManager& manager, QWidget* parent)
    : QWidget(parent),
      box_(new ui::PickerComboBox(this)),
      messageRow_(new QWidget(this)),
      spinner_(new Spinner(kSpinnerSide, messageRow_)),
      message_(new ui::ClampedText(QString(), ui::ClampedText::kNoLimit, messageRow_)),
      refresh_(new QToolButton(this)) {
  setObjectName(QStringLiteral("serverPicker"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kRowSpacing);

  box_->setObjectName(QStringLiteral("serverBox"));
  box_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The width hint comes from the minimum length of eight characters, not from the longest server
  // name, so a long name cannot force the column wide. The expanding policy still lets the box use
  // spare room.
  box_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  box_->setMinimumContentsLength(8);
  box_->setAccessibleName(QStringLiteral("Server"));
  layout->addWidget(box_, 1);

  messageRow_->setObjectName(QStringLiteral("serverListMessageRow"));
  auto* messageLayout = new QHBoxLayout(messageRow_);
  messageLayout->setContentsMargins(0, 0, 0, 0);
  messageLayout->setSpacing(kRowSpacing);
  spinner_->setObjectName(QStringLiteral("serverListSpinner"));
  ui::Style::setSecondaryText(spinner_);
  messageLayout->addWidget(spinner_);
  message_->setObjectName(QStringLiteral("serverListMessage"));
  ui::Style::setTextStyle(message_, ui::Style::TextStyle::caption);
  ui::Style::setSecondaryText(message_);
  messageLayout->addWidget(message_, 1);
  layout->addWidget(messageRow_, 1);

  refresh_->setObjectName(QStringLiteral("refreshButton"));
  refresh_->setAutoRaise(true);
  refresh_->setIcon(ui::Style::symbol(QStringLiteral("arrow.clockwise")));
  refresh_->setToolTip(QStringLiteral("Refresh server list"));
  refresh_->setAccessibleName(QStringLiteral("Refresh server list"));
  layout->addWidget(refresh_);

  RDPManager* target = &manager;
  ui::observe(box_, manager.servers, [this, target](const std::vector<ServerEntry>& rows) {
    // The selection is read when the rows arrive, so a new list is matched against the selection
    // of that moment.
    showRows(rows, target->selectedServer());
  });
  ui::observe(box_, manager.selectedServer, [this](const ServerEntry& selected) { showSelection(selected); });
  ui::observe(message_, manager.serverListMessage, [this](const QString& text) {
    message_->setText(text);
    // The spinner depends on the exact text: only kFetchingMessage shows it, and any other message
    // hides it. Code that reports a fetch has to use that same wording.
    spinner_->setVisible(text == kFetchingMessage);
  });
  // The activated signal comes only from the user's choice, not from setCurrentIndex, so
  // showSelection never writes back to the manager.
  connect(box_, &QComboBox::activated, this, [this, target](int index) {
    if (index >= 0 && index < static_cast<int>(rows_.size())) target->selectedServer = rows_[index];
  });
  connect(refresh_, &QToolButton::clicked, this, [target] { target->fetchServersFromDatabase(); });
}

void ServerPicker::showRows(const std::vector<ServerEntry>& rows, const ServerEntry& selected) {
  // An unchanged list leaves the box alone, but visibility and selection are still brought up to
  // date below.
  if (rows != rows_) {
    rows_ = rows;
    // One insertion for the whole list: a row at a time costs the model a
    // change notice per row, which a large directory turns into a stall.
    QStringList names;
    names.reserve(static_cast<qsizetype>(rows_.size()));
    for (const ServerEntry& entry : rows_) names.append(entry.name);
    box_->clear();
    box_->addItems(names);
  }
  box_->setVisible(!rows_.empty());
  messageRow_->setVisible(rows_.empty());
  // Needed after a refill too: clearing the box loses its current row, and filling it can make the
  // first row current.
  showSelection(selected);
}

void ServerPicker::showSelection(const ServerEntry& selected) {
  const auto found = std::find(rows_.begin(), rows_.end(), selected);
  // Entries are compared whole, and the first equal one wins. With three rows and the last one
  // selected, the distance from the start gives 2; an entry that is not in the list gives -1,
  // which leaves the box with no current row.
  const int index = found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
  if (box_->currentIndex() != index) box_->setCurrentIndex(index);
}
