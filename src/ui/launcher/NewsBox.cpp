/*
 * Shows the manager's news as a column of items with dividers and opens their web links in the
 * desktop's browser. The constructor fills the box once, then each change notice reads the list
 * again and passes it to rebuild, which compares it with the copy in shown_ and stops if nothing
 * differs. Otherwise the old widgets are deleted, new ones are made through itemView, and the
 * links are put back into their place in the Tab order.
 */
#include "ui/launcher/NewsBox.h"

#include "platform/desktop/Desktop.h"
#include "ui/kit/Binding.h"
#include "ui/kit/ClampedText.h"
#include "ui/kit/LinkLabel.h"
#include "ui/kit/Style.h"
#include "ui/launcher/LauncherParts.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kPadding = 12;
constexpr int kItemSpacing = 10;
constexpr int kLineSpacing = 2;
constexpr int kCornerRadius = 8;
constexpr qreal kOutlineOpacity = 0.20;

// Compares the content as well as the id, so an item edited under the same id still causes a
// rebuild.
bool sameItem(const RDPManager::NewsItem& a, const RDPManager::NewsItem& b) {
  return a.id == b.id && a.title == b.title && a.detail == b.detail && a.link == b.link;
}

bool sameList(const std::vector<RDPManager::NewsItem>& a, const std::vector<RDPManager::NewsItem>& b) {
  // With both ends given, lists of different length are unequal and neither is read past its end;
  // order counts too.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameItem);
}

// Text from the news service, drawn as it is (never as markup) and wrapped
// also inside a word too long for the line.
QLabel* textLine(const QString& text, ui::Style::TextStyle style, bool bold, QWidget* parent) {
  auto* label = new ui::ClampedText(text, ui::ClampedText::kNoLimit, parent);
  ui::Style::setTextStyle(label, style, bold);
  return label;
}

}  // namespace

NewsBox::NewsBox(RDPManager& manager, QWidget* parent) : QFrame(parent), list_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("newsBox"));
  QColor outline = ui::Style::secondary(parent);
  outline.setAlphaF(kOutlineOpacity);
  // Labels and dividers are QFrames as well; selecting by object name keeps the border and fill
  // off them.
  setStyleSheet(QStringLiteral("QFrame#newsBox { background-color: palette(base); border: 1px solid %1; "
                               "border-radius: %2px; }")
                    .arg(ui::Style::css(outline))
                    .arg(kCornerRadius));
  list_->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  list_->setSpacing(kItemSpacing);

  RDPManager* source = &manager;
  rebuild(manager.news());
  ui::rebuildOnChange(this, manager.objectWillChange, [this, source] { rebuild(source->news()); });
}

// Accepts only a strictly valid http or https address with a host. A bare host name parses as a
// path, leaving the host empty, so it is refused, as is a file or mail address.
std::optional<QUrl> NewsBox::webAddress(const QString& link) {
  const QUrl url(link, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
  return url;
}

void NewsBox::rebuild(const std::vector<RDPManager::NewsItem>& items) {
  // shown_ is unset before the first call, so that one always builds. Skipping equal lists keeps
  // the existing widgets, and with them the keyboard focus on a link.
  if (shown_ && sameList(*shown_, items)) return;
  shown_ = items;

  while (QLayoutItem* old = list_->takeAt(0)) {
    // takeAt gives up only the layout item; the widget remains a child of the box and would stay
    // on screen. It has to be deleted through the item, before the item itself goes.
    delete old->widget();
    delete old;
  }
  for (std::size_t index = 0; index < items.size(); ++index) {
    // Three items with different ids give item, divider, item, divider, item. back() is read only
    // inside the loop, so an empty list just leaves an empty box.
    list_->addWidget(itemView(items[index]));
    // A divider after every item but the last one (by identity).
    if (items[index].id != items.back().id) {
      QFrame* line = ui::Style::divider(this);
      line->setObjectName(QStringLiteral("newsDivider"));
      list_->addWidget(line);
    }
  }
  placeLinksInTabOrder();
}

void NewsBox::placeLinksInTabOrder() {
  // New widgets join the end of the window's Tab chain, after Launch; the
  // links belong where the box is, after the controls above it.
  QWidget* previous = previousInFocusChain();
  // Walks back over labels, containers and other widgets that Tab skips, to the nearest control
  // that takes Tab focus. The chain is circular, so reaching the window ends the search.
  while (previous != nullptr && previous != window() && !(previous->focusPolicy() & Qt::TabFocus)) {
    previous = previous->previousInFocusChain();
  }
  // With no control ahead of the box, or when the one found lies inside it, there is nothing to
  // anchor the links to and the order stays as it is.
  if (previous == nullptr || previous == window() || isAncestorOf(previous)) return;
  // Each link becomes the anchor for the next: control C with links 1 and 2 gives C, 1, 2. Tying
  // both to C would put 2 before 1.
  for (ui::LinkLabel* link : findChildren<ui::LinkLabel*>()) {
    QWidget::setTabOrder(previous, link);
    previous = link;
  }
}

QWidget* NewsBox::itemView(const RDPManager::NewsItem& item) {
  auto* view = new QWidget(this);
  view->setObjectName(QStringLiteral("newsItem"));
  auto* lines = new QVBoxLayout(view);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(kLineSpacing);

  QLabel* title = textLine(item.title, ui::Style::TextStyle::callout, true, view);
  title->setObjectName(QStringLiteral("newsTitle"));
  lines->addWidget(title);
  QLabel* detail = textLine(item.detail, ui::Style::TextStyle::caption, false, view);
  detail->setObjectName(QStringLiteral("newsDetail"));
  ui::Style::setSecondaryText(detail);
  lines->addWidget(detail);

  // A missing link and a refused one are treated alike: the item shows only its title and detail.
  const std::optional<QUrl> address = item.link ? webAddress(*item.link) : std::nullopt;
  if (address) {
    // The label shows the link as the service wrote it, while a click opens the parsed address
    // that passed the check.
    auto* link = new ui::LinkLabel(*item.link, view);
    link->setObjectName(QStringLiteral("newsLink"));
    ui::Style::setTextStyle(link, ui::Style::TextStyle::caption);
    QFont underlined = link->font();
    underlined.setUnderline(true);
    link->setFont(underlined);
    // Copied into the handler by value, because address ends with this method while the link lives
    // on.
    const QUrl target = *address;
    connect(link, &ui::LinkLabel::activated, link, [target] { platform::openUrl(target); });
    lines->addWidget(link);
  }
  return view;
}
