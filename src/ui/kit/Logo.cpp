#include "ui/kit/Logo.h"

#include "platform/files/FileVersion.h"
#include "platform/files/Folders.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <optional>

namespace ui {

namespace {

struct LogoFile {
  platform::FileVersion version;
  const char* format;
};

std::optional<LogoFile> findLogo() {
  const QString folder = platform::Folders::resources();
  for (const char* extension : {"png", "svg"}) {
    if (auto version = platform::FileVersion::of(folder + QStringLiteral("/Logo.") + QLatin1String(extension))) {
      return LogoFile{*version, extension};
    }
  }
  return std::nullopt;
}

// Decoding the full-size image takes milliseconds, and every logo view (the
// sidebar's, each session toolbar's) shows it, so the last one decoded is kept.
QImage decodedLogo(const LogoFile& file) {
  static std::optional<platform::FileVersion> decodedVersion;
  static QImage decoded;
  if (decodedVersion != file.version) {
    // Naming the format spares loading every image plug-in to guess it,
    // which the first frame of the main window would wait for.
    QImageReader reader(file.version.path, file.format);
    decoded = reader.read();
    decodedVersion = file.version;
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
  const std::optional<LogoFile> file = findLogo();
  if (!file) return renderLogo({}, side, cornerRadius, devicePixelRatio);
  const QString key = QStringLiteral("osku-logo|") + file->version.key() + u'|' + QString::number(side) + u'|' +
                      QString::number(cornerRadius) + u'|' + QString::number(devicePixelRatio);
  QPixmap logo;
  if (QPixmapCache::find(key, &logo)) return logo;
  logo = renderLogo(decodedLogo(*file), side, cornerRadius, devicePixelRatio);
  QPixmapCache::insert(key, logo);
  return logo;
}

}  // namespace ui
