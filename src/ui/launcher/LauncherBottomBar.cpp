/*
 * Builds the launcher's status and action row and redraws it from the manager's state. Two flags,
 * connecting and connected, decide the look: the observer of either one gets its new value, reads
 * the other from the manager, and passes both to showConnecting and showDot. Those two methods
 * hold no state of their own and set every part they govern on each call, so the order of the
 * reports does not matter. Clear goes straight to the manager, while a click on Launch runs the
 * function given by the owner.
 */
#include "ui/launcher/LauncherBottomBar.h"

#include "session/manager/RDPManager.h"
#include "ui/kit/Binding.h"
#include "ui/kit/DefaultActionKeys.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Style.h"
#include "ui/kit/SymbolView.h"
#include "ui/launcher/LauncherParts.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr int kDotSide = 8;
constexpr int kSpinnerSide = 14;
constexpr int kVerticalMargin = 12;
constexpr int kSpacing = 8;
constexpr int kLaunchPaddingX = 14;
constexpr int kLaunchPaddingY = 5;
constexpr int kLaunchContentSpacing = 6;

QString dotStyle(const QColor& colour) {
  // Half the side as radius turns the square into a circle: a side of 8 gives a radius of 4.
  return QStringLiteral("QWidget#statusDot { background-color: %1; border-radius: %2px; }")
      .arg(ui::Style::css(colour))
      .arg(kDotSide / 2);
}

// A button whose content is its own layout (an icon or spinner beside a
// caption), sized by that content.
class ContentButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
  // QPushButton measures only its own text and icon, which are unset here, and takes no account of
  // a layout placed on it. Asking the layout keeps the caption and symbol from being cut off.
  QSize sizeHint() const override { return layout() != nullptr ? layout()->sizeHint() : QPushButton::sizeHint(); }
  QSize minimumSizeHint() const override { return sizeHint(); }
};

}  // namespace

// The icon is sized from launch_'s font and parented to launch_, as are the spinner and the
// caption, so launch_ must stay declared before those three in the header.
LauncherBottomBar::LauncherBottomBar(RDPManager& manager, std::function<void()> launch, QWidget* parent)
    : QWidget(parent),
      dot_(new QWidget(this)),
      status_(new ui::ElidedLabel(this)),
      clear_(new QPushButton(QStringLiteral("Clear"), this)),
      launch_(new ContentButton(this)),
      launchIcon_(new ui::SymbolView(QStringLiteral("play.fill"), QFontMetrics(launch_->font()).height(), QColor(Qt::white),
                                     launch_)),
      launchSpinner_(new Spinner(kSpinnerSide, launch_)),
      launchText_(new QLabel(launch_)) {
  setObjectName(QStringLiteral("launcherBottomBar"));
  auto* layout = new QHBoxLayout(this);
  using ui::launcher::kMargin;
  layout->setContentsMargins(kMargin, kVerticalMargin, kMargin, kVerticalMargin);
  layout->setSpacing(kSpacing);

  dot_->setObjectName(QStringLiteral("statusDot"));
  dot_->setFixedSize(kDotSide, kDotSide);
  // Has the background painted through the style, which is what applies the colour and rounding
  // from dotStyle.
  dot_->setAttribute(Qt::WA_StyledBackground);
  layout->addWidget(dot_);

  status_->setObjectName(QStringLiteral("statusLabel"));
  ui::Style::setTextStyle(status_, ui::Style::TextStyle::caption);
  ui::Style::setSecondaryText(status_);
  // The stretch gives the status line all spare width, which pushes both buttons to the right
  // edge.
  layout->addWidget(status_, 1);

  clear_->setObjectName(QStringLiteral("clearButton"));
  // An auto-default button in a dialog becomes the default, and so answers Return, while it has
  // focus; Clear must not take that key from Launch.
  clear_->setAutoDefault(false);
  layout->addWidget(clear_);

  launch_->setObjectName(QStringLiteral("launchButton"));
  launch_->setAutoDefault(false);
  ui::Style::makeProminent(launch_);
  ui::setDefaultActionKeys(launch_);
  // ContentButton::sizeHint reads this layout, so the button's size follows the margins and
  // whichever parts are visible.
  auto* content = new QHBoxLayout(launch_);
  content->setContentsMargins(kLaunchPaddingX, kLaunchPaddingY, kLaunchPaddingX, kLaunchPaddingY);
  content->setSpacing(kLaunchContentSpacing);
  // The content draws itself on the button's accent fill.
  const QColor onAccent(Qt::white);
  launchIcon_->setObjectName(QStringLiteral("launchIcon"));
  launchSpinner_->setObjectName(QStringLiteral("launchSpinner"));
  launchSpinner_->setColor(onAccent);
  launchText_->setObjectName(QStringLiteral("launchText"));
  // In every state, so the caption stays readable on the gray fill while disabled.
  launchText_->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(ui::Style::css(onAccent)));
  for (QWidget* part : {static_cast<QWidget*>(launchIcon_), static_cast<QWidget*>(launchSpinner_),
                        static_cast<QWidget*>(launchText_)}) {
    // The parts cover the button's face; letting mouse events pass them makes hover and press act
    // the same over the symbol, the caption and the bare fill.
    part->setAttribute(Qt::WA_TransparentForMouseEvents);
    content->addWidget(part, 0, Qt::AlignVCenter);
  }
  layout->addWidget(launch_);

  ui::observe(status_, manager.statusText, [this](const QString& text) { status_->setText(text); });
  // The handlers below keep this bare pointer, so the manager must outlive the bar.
  RDPManager* source = &manager;
  ui::observe(launch_, manager.isConnecting, [this, source](bool connecting) {
    showConnecting(connecting, source->isConnected());
    showDot(connecting, source->isConnected());
  });
  ui::observe(dot_, manager.isConnected, [this, source](bool connected) {
    showConnecting(source->isConnecting(), connected);
    showDot(source->isConnecting(), connected);
  });

  connect(clear_, &QPushButton::clicked, this, [source] { source->clearForm(); });
  // The function is called without a test, so the owner must pass a non-empty one: calling an
  // empty std::function throws.
  connect(launch_, &QPushButton::clicked, this, [launch = std::move(launch)] { launch(); });
}

// Idle shows the icon and "Launch", enabled; connecting shows the spinner and "Connecting...",
// disabled; connected looks like idle but stays disabled. Icon and spinner are set from opposite
// values, so exactly one of them takes up room.
void LauncherBottomBar::showConnecting(bool connecting, bool connected) {
  const QString text = connecting ? QStringLiteral("Connecting...") : QStringLiteral("Launch");
  launchText_->setText(text);
  launch_->setAccessibleName(text);
  launchIcon_->setVisible(!connecting);
  launchSpinner_->setVisible(connecting);
  // One client at a time: a running session is ended before the next launch.
  launch_->setEnabled(!connecting && !connected);
}

void LauncherBottomBar::showDot(bool connecting, bool connected) {
  // Connecting is tested first, so the dot is orange while an attempt runs, whatever the connected
  // flag says.
  const QColor colour = connecting ? ui::Style::orange() : connected ? ui::Style::green() : ui::Style::gray();
  dot_->setProperty("colour", colour.name());
  dot_->setStyleSheet(dotStyle(colour));
}
