#include "ui/Logo.h"

#include "platform/Folders.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

namespace ui {

namespace {

QPixmap loadLogo() {
  const QString folder = platform::Folders::resources();
  QPixmap source;
  for (const char* extension : {"png", "svg"}) {
    const QString path = folder + QStringLiteral("/Logo.") + QLatin1String(extension);
    if (QFileInfo::exists(path) && source.load(path)) break;
  }
  return source;
}

}  // namespace

QPixmap logoPixmap(int side, qreal cornerRadius, qreal devicePixelRatio) {
  const QPixmap source = loadLogo();
  const int pixels = qRound(side * devicePixelRatio);
  QPixmap logo(pixels, pixels);
  logo.fill(Qt::transparent);
  if (!source.isNull()) {
    const QPixmap scaled = source.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, pixels, pixels), cornerRadius * devicePixelRatio,
                        cornerRadius * devicePixelRatio);
    painter.setClipPath(clip);
    painter.drawPixmap((pixels - scaled.width()) / 2, (pixels - scaled.height()) / 2, scaled);
  }
  logo.setDevicePixelRatio(devicePixelRatio);
  return logo;
}

}  // namespace ui
