#include "ui/Logo.h"

#include "platform/Folders.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace ui {

namespace {

QImage loadLogo() {
  const QString folder = platform::Folders::resources();
  for (const char* extension : {"png", "svg"}) {
    const QString path = folder + QStringLiteral("/Logo.") + QLatin1String(extension);
    if (!QFileInfo::exists(path)) continue;
    // Naming the format spares loading every image plug-in to guess it,
    // which the first frame of the main window would wait for.
    QImageReader reader(path, extension);
    const QImage image = reader.read();
    if (!image.isNull()) return image;
  }
  return {};
}

}  // namespace

QPixmap logoPixmap(int side, qreal cornerRadius, qreal devicePixelRatio) {
  const QImage source = loadLogo();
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

}  // namespace ui
