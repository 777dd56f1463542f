/*
 * Plays a GIF from the resources folder, holding the movie only while the widget is shown. Showing
 * loads and starts it, each new frame requests a repaint, and hiding discards it, so the next show
 * starts again from the first frame.
 */
#include "ui/GIFView.h"

#include "platform/Folders.h"
#include "platform/GifFrameTimes.h"

#include <QFileInfo>
#include <QMovie>
#include <QPainter>

GIFView::GIFView(const QString& gifName, QWidget* parent) : QWidget(parent), gifName_(gifName) {
  setObjectName(QStringLiteral("GIFView"));
  // The view draws its own white page when it has something to play.
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
}

GIFView::~GIFView() = default;

double GIFView::duration(const QString& name, const QString& type, double fallback) {
  return platform::animationDuration(name, type, fallback);
}

QString GIFView::resourcePath() const {
  const QString folder = platform::Folders::resources();
  if (folder.isEmpty()) return {};
  const QString path = folder + QLatin1Char('/') + gifName_ + QStringLiteral(".gif");
  return QFileInfo(path).isFile() ? path : QString();
}

// The old movie goes first, so a missing or unreadable file leaves none and paintEvent then draws
// nothing.
void GIFView::load() {
  movie_.reset();
  const QString path = resourcePath();
  if (path.isEmpty()) return;
  auto movie = std::make_unique<QMovie>(path);
  if (!movie->isValid()) return;
  connect(movie.get(), &QMovie::frameChanged, this, [this] { update(); });
  movie_ = std::move(movie);
  movie_->start();
}

void GIFView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  load();
  update();
}

void GIFView::hideEvent(QHideEvent* event) {
  movie_.reset();
  QWidget::hideEvent(event);
}

void GIFView::paintEvent(QPaintEvent*) {
  if (!movie_) return;
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  const QPixmap frame = movie_->currentPixmap();
  if (frame.isNull()) return;
  // The frame keeps its proportions: 100x50 in a 300x300 view becomes 300x150, and centring leaves
  // about 75 pixels of white above and below.
  QRect target(QPoint(), frame.size().scaled(size(), Qt::KeepAspectRatio));
  target.moveCenter(rect().center());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(target, frame);
}
