#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QMovie;

// Plays an animation of the resources, scaled to fit and centred on white.
// The file is read afresh each time the view is shown, so a replaced file
// plays from then on. Without the resource the view stays empty and
// transparent.
class GIFView : public QWidget {
  Q_OBJECT
 public:
  explicit GIFView(const QString& gifName, QWidget* parent = nullptr);
  ~GIFView() override;

  // One pass of the resource's animation in seconds, from its frame delays;
  // fallback when it cannot be read.
  static double duration(const QString& name, const QString& type, double fallback);

  // Loads the decoder that plays GIF files on a worker thread, so that the
  // first view shown later need not wait for it. Harmless to call again.
  static void preloadDecoder();

  // The animation now playing; null while hidden or without the resource.
  const QMovie* movie() const { return movie_.get(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QString resourcePath() const;
  void load();
  void setMovie(std::unique_ptr<QMovie> movie);

  QString gifName_;
  std::unique_ptr<QMovie> movie_;
};
