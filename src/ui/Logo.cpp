#include "ui/Logo.h"

#include "platform/Folders.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <optional>

namespace ui {

namespace {

// The logo file as found on disk; a changed file is a different logo.
struct LogoSource {
  QString path;
  QString format;
  qint64 size = 0;
  QDateTime modified;

  bool operator==(const LogoSource&) const = default;
  QString cacheKey() const {
    return path + u'|' + QString::number(size) + u'|' + QString::number(modified.toMSecsSinceEpoch());
  }
};

std::optional<LogoSource> findLogo() {
  const QString folder = platform::Folders::resources();
  for (const char* extension : {"png", "svg"}) {
    const QFileInfo file(folder + QStringLiteral("/Logo.") + QLatin1String(extension));
    if (file.exists()) return LogoSource{file.filePath(), QLatin1String(extension), file.size(), file.lastModified()};
  }
  return std::nullopt;
}

// Decoding the full-size image takes milliseconds, and every logo view (the
// sidebar's, each session toolbar's) shows it, so the last one decoded is kept.
QImage decodedLogo(const LogoSource& source) {
  static std::optional<LogoSource> decodedSource;
  static QImage decoded;
  if (decodedSource != source) {
    // Naming the format spares loading every image plug-in to guess it,
    // which the first frame of the main window would wait for.
    QImageReader reader(source.path, source.format.toLatin1());
    decoded = reader.read();
    decodedSource = source;
  }
  return decoded;
}

QPixmap renderLogo(const QImage& source, int side, qreal cornerRadius, qreal devicePixelRatio) {
  const int pixels = qRound(side * devicePixelRatio);
  QPixmap logo(pixels, pixels);
  logo.fill(Qt::transparent);
  if (!source.isNull()) {
    const QImage scaled = source.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, pixels, pixels), cornerRadius * devicePixelRatio,
                        cornerRadius * devicePixelRatio);
    painter.setClipPath(clip);
    painter.drawImage((pixels - scaled.width()) / 2, (pixels - scaled.height()) / 2, scaled);
  }
  logo.setDevicePixelRatio(devicePixelRatio);
  return logo;
}

}  // namespace

QPixmap logoPixmap(int side, qreal cornerRadius, qreal devicePixelRatio) {
  const std::optional<LogoSource> source = findLogo();
  if (!source) return renderLogo({}, side, cornerRadius, devicePixelRatio);
  const QString key = QStringLiteral("osku-logo|") + source->cacheKey() + u'|' + QString::number(side) + u'|' +
                      QString::number(cornerRadius) + u'|' + QString::number(devicePixelRatio);
  QPixmap logo;
  if (QPixmapCache::find(key, &logo)) return logo;
  logo = renderLogo(decodedLogo(*source), side, cornerRadius, devicePixelRatio);
  QPixmapCache::insert(key, logo);
  return logo;
}

}  // namespace ui
