/*
 * Lays out the typed-address section and keeps it in step with the manager. The field is bound to
 * customIP, and the marking follows that value rather than the widget: a reported address goes to
 * showValidity, which asks isMarkedInvalid and then restyles the frame and toggles the hint. A
 * separate observer of selectedServer fades the whole block in or out, so visibility and validity
 * never depend on each other.
 */
#include "ui/launcher/CustomAddressBlock.h"

#include "platform/settings/Deployment.h"
#include "session/manager/RDPManager.h"
#include "ui/kit/Binding.h"
#include "ui/kit/Style.h"
#include "ui/launcher/LauncherParts.h"

#include <QFrame>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr int kOutlineWidth = 1;
constexpr int kOutlineRadius = 6;

QWidget* warningRow(QWidget* parent) {
  QWidget* row = ui::launcher::warningLine(QStringLiteral("Enter a valid IPv4, IPv6, or hostname."), ui::Style::red(),
                                           QStringLiteral("customAddressWarningText"), parent);
  row->setObjectName(QStringLiteral("customAddressWarning"));
  return row;
}

}  // namespace

// The initialisers run in the order the header declares the members, so outline_ must stay
// declared before field_, which takes it as its parent.
CustomAddressBlock::CustomAddressBlock(RDPManager& manager, QWidget* parent)
    : QWidget(parent), outline_(new QFrame(this)), field_(new QLineEdit(outline_)), warning_(warningRow(this)) {
  setObjectName(QStringLiteral("customAddressBlock"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(ui::launcher::kLabelSpacing);
  layout->addWidget(ui::launcher::sectionLabel(QStringLiteral("network"), QStringLiteral("CUSTOM SERVER IP"), this));

  outline_->setObjectName(QStringLiteral("customAddressOutline"));
  auto* outlineLayout = new QVBoxLayout(outline_);
  // The margin equals the border width, so the field is laid out inside the border instead of over
  // it.
  outlineLayout->setContentsMargins(kOutlineWidth, kOutlineWidth, kOutlineWidth, kOutlineWidth);
  field_->setObjectName(QStringLiteral("customAddressField"));
  const platform::Deployment& deployment = platform::Deployment::current();
  field_->setPlaceholderText(QStringLiteral("e.g. ") + deployment.exampleAddress + QStringLiteral(" or ") +
                             deployment.exampleHostName);
  field_->setAccessibleName(QStringLiteral("Custom server address"));
  outlineLayout->addWidget(field_);
  layout->addWidget(outline_);
  layout->addWidget(warning_);

  ui::bindText(manager.customIP, field_);
  ui::observe(this, manager.customIP, [this](const QString& address) { showValidity(address); });
  // The first report sets the visibility at once; later ones fade, and a change between two listed
  // servers does nothing because the target stays hidden.
  ui::observe(this, manager.selectedServer, [this](const ServerEntry& selected) {
    ui::launcher::fadeVisible(this, selected.name == ServerEntry::kCustomName);
  });
}

bool CustomAddressBlock::isMarkedInvalid(const QString& address) {
  return !address.isEmpty() && !RDPManager::isValidServerAddress(address);
}

void CustomAddressBlock::showValidity(const QString& address) {
  const bool invalid = isMarkedInvalid(address);
  // The valid state keeps a border of the same width, only transparent, so the field does not
  // shift when the marking changes.
  const QColor border = invalid ? ui::Style::red() : QColor(Qt::transparent);
  outline_->setProperty("invalid", invalid);
  // The selector names the frame, so the border is not inherited by the field inside it.
  outline_->setStyleSheet(QStringLiteral("QFrame#customAddressOutline { border: %1px solid %2; border-radius: %3px; }")
                              .arg(kOutlineWidth)
                              .arg(ui::Style::css(border))
                              .arg(kOutlineRadius));
  // A hidden row takes no room in the layout, so the block grows and shrinks with the hint.
  warning_->setVisible(invalid);
}
