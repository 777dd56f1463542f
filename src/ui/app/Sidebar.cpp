/*
 * Builds a column with a fixed list of screens above a logo and keeps the list's current row in
 * step with an optional tag held outside it. Each row stores its tag as item data, and both
 * directions go through that tag, not the row number. A change of the value looks up the row with
 * the list's signals blocked; a change of selection by the user reads the tag back and writes it
 * to the value.
 */
#include "ui/app/Sidebar.h"

#include "ui/kit/Binding.h"
#include "ui/kit/LogoView.h"
#include "ui/kit/Style.h"
#include "ui/kit/SymbolIcon.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

struct Entry {
  // Kept in each item's UserRole data and written to the selected tab, so it must be unique: a
  // lookup stops at the first match.
  int tag;
  const char* label;
  const char* symbol;
};

constexpr Entry kEntries[] = {
    {0, "Session Launcher", "play.circle.fill"},
    {1, "Settings", "gearshape.fill"},
    {2, "Support", "questionmark.circle.fill"},
};

constexpr qreal kLogoCornerRadius = 10;
constexpr int kLogoInset = 10;
constexpr int kLogoColumnPadding = 16;

constexpr int kIconSide = 18;

// The entry's symbol in the accent colour, and in the selection's text colour
// on the selected row.
QIcon entryIcon(const QString& symbol) {
  return ui::symbolIcon(symbol, ui::Style::blue(), ui::SymbolTint(QPalette::HighlightedText));
}

QListWidget* makeList(QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setObjectName(QStringLiteral("sidebarList"));
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setFrameShape(QFrame::NoFrame);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setIconSize(QSize(kIconSide, kIconSide));
  list->setSpacing(1);
  // A sidebar list: no box of its own, rounded selection rows.
  // With the keyboard focus in the list, its current row carries a ring.
  list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; outline: 0; padding: 8px 10px; }"
                                     "QListWidget::item { padding: 5px 6px; border-radius: 6px;"
                                     " border: 2px solid transparent; }"
                                     "QListWidget::item:selected { background: palette(highlight);"
                                     " color: palette(highlighted-text); }"
                                     "QListWidget::item:focus { border: 2px solid %1; }")
                          .arg(ui::Style::css(ui::Style::focusRing())));
  for (const Entry& entry : kEntries) {
    // Passing the list as parent appends the item and gives the list ownership, so the rows follow
    // the table's order.
    auto* item = new QListWidgetItem(entryIcon(QLatin1String(entry.symbol)), QString::fromUtf8(entry.label), list);
    item->setData(Qt::UserRole, entry.tag);
  }
  return list;
}

QWidget* makeLogoColumn(QWidget* parent) {
  auto* column = new QWidget(parent);
  column->setObjectName(QStringLiteral("sidebarLogoColumn"));
  auto* layout = new QVBoxLayout(column);
  // The side insets and the logo add up to the sidebar's minimum width: 10 + 160 + 10 = 180. Above
  // and below the logo the gap is 16 + 10 = 26.
  layout->setContentsMargins(kLogoInset, kLogoColumnPadding + kLogoInset, kLogoInset,
                             kLogoColumnPadding + kLogoInset);
  auto* logo = new ui::LogoView(Sidebar::kLogoSide, kLogoCornerRadius, column);
  logo->setObjectName(QStringLiteral("sidebarLogo"));
  layout->addWidget(logo, 0, Qt::AlignHCenter);
  return column;
}

int rowOfTag(const QListWidget* list, std::optional<int> tag) {
  // No tag and a tag that no row carries both give -1, which the caller takes as nothing selected;
  // tag 2 gives row 2 with the present table.
  if (!tag) return -1;
  for (int row = 0; row < list->count(); ++row) {
    if (list->item(row)->data(Qt::UserRole).toInt() == *tag) return row;
  }
  return -1;
}

}  // namespace

Sidebar::Sidebar(platform::Published<std::optional<int>>& selectedTab, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("sidebar"));
  setMinimumWidth(kMinimumWidth);
  setMaximumWidth(kMaximumWidth);
  setAutoFillBackground(true);
  QPalette shade = palette();
  // A factor of 104 divides the colour's brightness by 1.04, just enough to set the sidebar off
  // from the window.
  shade.setColor(QPalette::Window, shade.color(QPalette::Window).darker(104));
  setPalette(shade);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  list_ = makeList(this);
  // The stretch of 1 hands all spare height to the list, which holds the logo column at the
  // bottom.
  layout->addWidget(list_, 1);
  layout->addWidget(makeLogoColumn(this));

  // Runs once at once, so the list starts on the stored tab. The new tag must come from the
  // argument, as the value still holds the old one during the call.
  ui::observe(list_, selectedTab, [list = list_](const std::optional<int>& tag) {
    const int row = rowOfTag(list, tag);
    if (row < 0) {
      list->clearSelection();
      list->setCurrentRow(-1);
    } else {
      list->setCurrentRow(row);
    }
  });
  // The lambda keeps a reference to the value, so the value must outlive the list. An empty
  // selection is stored as no tab.
  connect(list_, &QListWidget::itemSelectionChanged, list_, [list = list_, &selectedTab] {
    const QList<QListWidgetItem*> chosen = list->selectedItems();
    selectedTab = chosen.isEmpty() ? std::nullopt : std::optional<int>(chosen.first()->data(Qt::UserRole).toInt());
  });
}
