#pragma once

#include "session/manager/RDPManager.h"

#include <QFrame>

#include <optional>
#include <vector>

class QVBoxLayout;

// The launcher's news: each item's title, text and (when it is a web
// address) link, a divider between items. Rebuilt as a whole when the list
// changes.
class NewsBox : public QFrame {
  Q_OBJECT
 public:
  NewsBox(RDPManager& manager, QWidget* parent);

  // The address a link stands for, when it is an http or https address.
  static std::optional<QUrl> webAddress(const QString& link);

 private:
  void rebuild(const std::vector<RDPManager::NewsItem>& items);
  QWidget* itemView(const RDPManager::NewsItem& item);
  void placeLinksInTabOrder();

  QVBoxLayout* list_;
  std::optional<std::vector<RDPManager::NewsItem>> shown_;
};
