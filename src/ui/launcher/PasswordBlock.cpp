/*
 * Lays out a password field with a caption button beside it and a warning below. The manager owns
 * both the password and the flag that says whether it is shown. A click on the button only flips
 * the flag; the observer of that flag then passes the new value to showVisibility, which changes
 * the field, the button and the warning together, so the three cannot disagree.
 */
#include "ui/launcher/PasswordBlock.h"

#include "session/manager/RDPManager.h"
#include "ui/kit/Binding.h"
#include "ui/kit/Style.h"
#include "ui/launcher/LauncherParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kWarningPadding = 8;
constexpr int kWarningRadius = 6;
constexpr int kRowSpacing = 8;
constexpr qreal kWarningBackgroundOpacity = 0.10;

QWidget* visibilityWarning(QWidget* parent) {
  auto* box = new QFrame(parent);
  // The style sheet below selects by this name, so the two must match. Without the selector the
  // background and radius would also reach the label inside the box.
  box->setObjectName(QStringLiteral("passwordWarning"));
  QColor background = ui::Style::orange();
  // Only the background is thinned to a tenth; the warning's text gets the full orange.
  background.setAlphaF(kWarningBackgroundOpacity);
  box->setStyleSheet(QStringLiteral("QFrame#passwordWarning { background-color: %1; border-radius: %2px; }")
                         .arg(ui::Style::css(background))
                         .arg(kWarningRadius));
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(kWarningPadding, kWarningPadding, kWarningPadding, kWarningPadding);
  layout->addWidget(ui::launcher::warningLine(QStringLiteral("Password is visible on screen. Avoid screen sharing."),
                                              ui::Style::orange(), QStringLiteral("passwordWarningText"), box));
  return box;
}

}  // namespace

PasswordBlock::PasswordBlock(RDPManager& manager, QWidget* parent)
    : QWidget(parent), field_(new QLineEdit(this)), toggle_(new QToolButton(this)), warning_(visibilityWarning(this)) {
  setObjectName(QStringLiteral("passwordBlock"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(ui::launcher::kLabelSpacing);
  layout->addWidget(ui::launcher::sectionLabel(QStringLiteral("lock"), QStringLiteral("PASSWORD"), this));

  auto* row = new QHBoxLayout();
  row->setSpacing(kRowSpacing);
  field_->setObjectName(QStringLiteral("passwordField"));
  field_->setPlaceholderText(QStringLiteral("Enter password"));
  field_->setAccessibleName(QStringLiteral("Password"));
  row->addWidget(field_, 1);
  toggle_->setObjectName(QStringLiteral("showPasswordButton"));
  toggle_->setAutoRaise(true);  // a caption without a bezel
  toggle_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  toggle_->setCursor(Qt::PointingHandCursor);
  ui::Style::setTextStyle(toggle_, ui::Style::TextStyle::caption);
  row->addWidget(toggle_);
  layout->addLayout(row);
  layout->addWidget(warning_);

  ui::bindText(manager.password, field_);
  ui::observe(this, manager.showPassword, [this](bool visible) { showVisibility(visible); });
  // The click handler keeps a plain pointer, so the manager must outlive this widget.
  RDPManager* target = &manager;
  connect(toggle_, &QToolButton::clicked, this, [target] { target->showPassword = !target->showPassword(); });
}

void PasswordBlock::showVisibility(bool visible) {
  // The echo mode changes only how the text is drawn. The field's text stays as it is, so
  // switching does not disturb the password bound to it.
  field_->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
  toggle_->setText(visible ? QStringLiteral("Hide") : QStringLiteral("Show"));
  if (visible) {
    ui::Style::setTextColor(toggle_, ui::Style::orange());
  } else {
    // Replaces the fixed orange with a palette role, so the masked state uses the ordinary text
    // colour.
    ui::Style::setTextRole(toggle_, QPalette::WindowText);
  }
  warning_->setVisible(visible);
}
