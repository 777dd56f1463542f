#pragma once

#include <QLabel>
#include <QUrl>

namespace ui {

// A web link shown as its own address in plain text: underlined in the link
// colour, cut with "…" when the line is too short (the whole address is the
// tooltip). One Tab stop with a visible focus frame; a click, Return, Enter
// or Space activates it.
class LinkLabel : public QLabel {
  Q_OBJECT
 public:
  LinkLabel(const QString& text, QWidget* parent = nullptr);

  QString shownText() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void activated();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Room around the text for the focus frame.
  static constexpr int kFramePadding = 2;
};

}  // namespace ui
