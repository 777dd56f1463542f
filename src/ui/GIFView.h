#pragma once

#include <QString>
#include <QWidget>

// Plays an animation of the resources, scaled to fit and centred on white.
class GIFView : public QWidget {
  Q_OBJECT
 public:
  explicit GIFView(const QString& gifName, QWidget* parent = nullptr);

  // One pass of the resource's animation in seconds, from its frame delays;
  // fallback when it cannot be read.
  static double duration(const QString& name, const QString& type, double fallback);

 private:
  QString gifName_;
};
