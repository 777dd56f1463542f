/*
 * Installs a Qt message handler that copies the messages of one category into a list and hands
 * each message on. The static handler finds the object through one global pointer, so only one
 * capture may live at a time; a mutex guards the pointer and the lines.
 */
#include "support/launch/SessionLogCapture.h"

#include <mutex>

namespace testsupport {

namespace {

std::mutex& captureMutex() {
  static std::mutex mutex;
  return mutex;
}

SessionLogCapture*& activeCapture() {
  static SessionLogCapture* capture = nullptr;
  return capture;
}

}  // namespace

SessionLogCapture::SessionLogCapture(const QString& category) : category_(category) {
  std::lock_guard lock(captureMutex());
  activeCapture() = this;
  previous_ = qInstallMessageHandler(&SessionLogCapture::handle);
}

SessionLogCapture::~SessionLogCapture() {
  std::lock_guard lock(captureMutex());
  qInstallMessageHandler(previous_);
  activeCapture() = nullptr;
}

QStringList SessionLogCapture::lines() const {
  std::lock_guard lock(captureMutex());
  return lines_;
}

void SessionLogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  QtMessageHandler previous = nullptr;
  {
    std::lock_guard lock(captureMutex());
    SessionLogCapture* capture = activeCapture();
    if (capture == nullptr) return;
    if (context.category != nullptr && capture->category_ == QLatin1String(context.category)) {
      capture->lines_ << message;
    }
    previous = capture->previous_;
  }
  // Called after the lock is released, so a slow handler does not hold up lines() or other threads
  // that log.
  if (previous != nullptr) previous(type, context, message);
}

}  // namespace testsupport
