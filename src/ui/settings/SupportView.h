#pragma once

#include <QUrl>
#include <QWidget>

// The support screen: the service's support contact and a link to its support page.
class SupportView : public QWidget {
  Q_OBJECT
 public:
  explicit SupportView(QWidget* parent = nullptr);

  // The support page of the deployment when its address is a usable web
  // address (a valid URL naming a host); an empty URL otherwise.
  static QUrl supportPage();
};
