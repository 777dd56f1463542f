#pragma once

#include "session/servers/ServerEntry.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
namespace ui {
class ClampedText;
}
class QToolButton;
class RDPManager;
class Spinner;

// The server chooser of the launcher: a pop-up of the directory's entries
// (each row stands for its whole entry) or, while the directory is empty, its
// message with a spinner while it is being fetched; and the refresh button.
class ServerPicker : public QWidget {
  Q_OBJECT
 public:
  ServerPicker(RDPManager& manager, QWidget* parent);

  static inline const QString kFetchingMessage = QStringLiteral("Fetching server list...");

 private:
  void showRows(const std::vector<ServerEntry>& rows, const ServerEntry& selected);
  void showSelection(const ServerEntry& selected);

  QComboBox* box_;
  QWidget* messageRow_;
  Spinner* spinner_;
  ui::ClampedText* message_;
  QToolButton* refresh_;
  std::vector<ServerEntry> rows_;
};
