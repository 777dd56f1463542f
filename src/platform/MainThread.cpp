/*
 * Queues work to the thread that owns the QCoreApplication, wrapped so that a destroyed context
 * turns it into a no-op; with no application object the work is dropped.
 */
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace platform {

namespace {

std::function<void()> guarded(std::function<void()> work, const QObject* context) {
  // Without a context there is nothing to watch: a null QPointer would make the check below drop
  // the work every time.
  if (context == nullptr) return work;
  QPointer<const QObject> weak(context);
  return [weak, work = std::move(work)] {
    if (weak) work();
  };
}

}  // namespace

void runOnMainThread(std::function<void()> work, const QObject* context) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  // Queued even when called on the GUI thread, where work then runs only after control returns to
  // the event loop.
  QMetaObject::invokeMethod(app, guarded(std::move(work), context), Qt::QueuedConnection);
}

void runOnMainThreadAfter(int delayMs, std::function<void()> work, const QObject* context) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  auto job = guarded(std::move(work), context);
  if (isMainThread()) {
    QTimer::singleShot(delayMs, app, std::move(job));
    return;
  }
  // The timer must be armed from the GUI thread, whichever thread asks.
  runOnMainThread([delayMs, job = std::move(job)] {
    QTimer::singleShot(delayMs, QCoreApplication::instance(), job);
  });
}

bool isMainThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace platform
