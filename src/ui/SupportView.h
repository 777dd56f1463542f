#pragma once

#include <QWidget>

// The support screen: the service's support contact and a link to its support page.
class SupportView : public QWidget {
  Q_OBJECT
 public:
  explicit SupportView(QWidget* parent = nullptr);
};
