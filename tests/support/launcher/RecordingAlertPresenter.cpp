/*
 * Records alerts instead of showing them: present() stores an alert and its completion at the same
 * index of two parallel lists, and answer() later runs the completion of the oldest one still
 * open.
 */
#include "support/launcher/RecordingAlertPresenter.h"

#include "support/TestEnvironment.h"

namespace testsupport {

RecordingAlertPresenter::RecordingAlertPresenter() { install(this); }

// Installs null rather than putting back whatever was installed before.
RecordingAlertPresenter::~RecordingAlertPresenter() { install(nullptr); }

void RecordingAlertPresenter::present(QWidget* parent, const QString& title, const QString& text,
                                      const QStringList& buttons, int defaultIndex, Completion completion) {
  alerts_.push_back(Alert{title, text, buttons, defaultIndex, parent != nullptr, false});
  completions_.push_back(std::move(completion));
}

void RecordingAlertPresenter::answer(int index) {
  for (std::size_t at = 0; at < alerts_.size(); ++at) {
    if (alerts_[at].answered) continue;
    // Marked before the completion runs, so a nested answer() from inside it moves on to the next
    // alert.
    alerts_[at].answered = true;
    // The completion may present the next alert, which grows both lists.
    Completion completion = std::move(completions_[at]);
    if (completion) completion(index);
    return;
  }
}

bool RecordingAlertPresenter::waitFor(std::size_t count, std::chrono::milliseconds timeout) const {
  return waitUntil([&] { return alerts_.size() >= count; }, timeout);
}

}  // namespace testsupport
