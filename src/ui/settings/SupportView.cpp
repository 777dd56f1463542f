/*
 * Shows a centred column with a symbol, a heading, a short text, an optional button and the
 * support hours. The button exists only when supportPage returns an address, and that is decided
 * once, while the screen is being built. The texts go through addText, which styles and centres
 * each label and returns it for further adjustment.
 */
#include "ui/settings/SupportView.h"

#include "platform/desktop/Desktop.h"
#include "platform/settings/Deployment.h"
#include "ui/kit/Style.h"
#include "ui/kit/SymbolView.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kSymbolSide = 64;
constexpr int kTextWidth = 300;

QLabel* addText(QVBoxLayout* column, QWidget* parent, const QString& text, const char* name,
                ui::Style::TextStyle style, bool bold = false) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  // The style is set before the label is returned, so a caller that measures the text measures it
  // in its final font.
  ui::Style::setTextStyle(label, style, bold);
  // Centres the lines inside the label; the alignment given to the layout below centres the label
  // itself in the column.
  label->setAlignment(Qt::AlignHCenter);
  column->addWidget(label, 0, Qt::AlignHCenter);
  return label;
}

}  // namespace

SupportView::SupportView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SupportView"));
  auto* column = new QVBoxLayout(this);
  column->setSpacing(20);
  // Together with the equal stretch at the end, this centres the content vertically.
  column->addStretch(1);

  auto* symbol = new ui::SymbolView(QStringLiteral("headphones.circle.fill"), kSymbolSide, ui::Style::blue(), this);
  symbol->setObjectName(QStringLiteral("supportSymbol"));
  symbol->setAccessibleName(QStringLiteral("Support"));
  column->addWidget(symbol, 0, Qt::AlignHCenter);

  addText(column, this, QStringLiteral("We're here to help"), "supportTitle", ui::Style::TextStyle::title2, true);

  QLabel* body = addText(column, this,
                         QStringLiteral("Reach out to the Brevandt support team for assistance with your Osku "
                                        "connection or account."),
                         "supportText", ui::Style::TextStyle::body);
  // Wrapping has to be on before the height is asked for below. As for the width, a text measuring
  // 650 pixels gets 300 and wraps, while one measuring 200 gets 201 and stays on one line.
  body->setWordWrap(true);
  // As wide as the text up to the limit, so the wrapped lines get their full height.
  body->setFixedWidth(std::min(kTextWidth, body->fontMetrics().horizontalAdvance(body->text()) + 1));
  // A centred item gets its size hint, which for wrapped text is one line: ask for every line.
  body->setMinimumHeight(body->heightForWidth(body->width()));
  ui::Style::setSecondaryText(body);

  if (const QUrl page = supportPage(); !page.isEmpty()) {
    auto* link = new QPushButton(QStringLiteral("Visit Support Portal"), this);
    link->setObjectName(QStringLiteral("supportPortalLink"));
    ui::Style::makeProminent(link);
    // The handler keeps its own copy of the address, since the local one ends with this block.
    connect(link, &QPushButton::clicked, this, [page] { platform::openUrl(page); });
    column->addWidget(link, 0, Qt::AlignHCenter);
  }

  QLabel* hours = addText(column, this,
                          QStringLiteral("Available 8:30am \u2013 5:30pm EST \u00B7 24-hour online chat"),
                          "supportHours", ui::Style::TextStyle::caption);
  ui::Style::setSecondaryText(hours);

  column->addStretch(1);
}

QUrl SupportView::supportPage() {
  // Strict parsing makes a malformed address invalid instead of having Qt repair it. An address
  // such as a mailto one parses but names no host, so it is turned into an empty URL below.
  const QUrl page(platform::Deployment::current().supportPageUrl(), QUrl::StrictMode);
  // An address without a host opens nothing: treat it like one that does not parse.
  if (!page.isValid() || page.host().isEmpty()) return {};
  return page;
}
