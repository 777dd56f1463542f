#include "ui/kit/GIFView.h"

#include "platform/files/Folders.h"
#include "platform/images/GifFrameTimes.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QMovie>
#include <QPainter>
#include <QThreadPool>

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

void GIFView::preloadDecoder() {
  QThreadPool::globalInstance()->start([] {
    // Qt keeps an image plug-in loaded once it has made a reader of its format.
    QBuffer nothing;
    QImageReader reader(&nothing, QByteArrayLiteral("gif"));
    reader.canRead();
  });
}

void GIFView::load() {
  setMovie(nullptr);
  const QString path = resourcePath();
  if (path.isEmpty()) return;
  // Naming the format spares Qt loading every image plug-in to guess it.
  auto movie = std::make_unique<QMovie>(path, QByteArrayLiteral("gif"));
  if (!movie->isValid()) return;
  connect(movie.get(), &QMovie::frameChanged, this, [this] { update(); });
  setMovie(std::move(movie));
  movie_->start();
}

void GIFView::setMovie(std::unique_ptr<QMovie> movie) {
  movie_ = std::move(movie);
  // While it plays the view paints every pixel of itself (white around the
  // frame), so what lies beneath it need not be painted first.
  setAttribute(Qt::WA_OpaquePaintEvent, movie_ != nullptr);
}

void GIFView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  load();
  update();
}

void GIFView::hideEvent(QHideEvent* event) {
  setMovie(nullptr);
  QWidget::hideEvent(event);
}

void GIFView::paintEvent(QPaintEvent*) {
  if (!movie_) return;
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  const QPixmap frame = movie_->currentPixmap();
  if (frame.isNull()) return;
  QRect target(QPoint(), frame.size().scaled(size(), Qt::KeepAspectRatio));
  target.moveCenter(rect().center());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(target, frame);
}
