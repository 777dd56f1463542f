#pragma once

#include "ui/app/AlertPresenter.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstddef>
#include <vector>

namespace testsupport {

// Stands in for the alert windows while it lives: records every alert and
// answers it when the test says so, so no modal loop is ever left waiting.
class RecordingAlertPresenter : public ui::AlertPresenter {
 public:
  struct Alert {
    QString title;
    QString text;
    QStringList buttons;
    int defaultIndex = -1;
    bool hasParent = false;
    bool answered = false;
  };

  RecordingAlertPresenter();
  ~RecordingAlertPresenter() override;
  RecordingAlertPresenter(const RecordingAlertPresenter&) = delete;
  RecordingAlertPresenter& operator=(const RecordingAlertPresenter&) = delete;

  void present(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
               int defaultIndex, Completion completion) override;

  const std::vector<Alert>& alerts() const { return alerts_; }
  const Alert& last() const { return alerts_.back(); }
  std::size_t count() const { return alerts_.size(); }

  // Answers the oldest unanswered alert with its button at index.
  void answer(int index);
  // Runs the event loop until count alerts have been shown.
  bool waitFor(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

 private:
  std::vector<Alert> alerts_;
  std::vector<Completion> completions_;
};

}  // namespace testsupport
