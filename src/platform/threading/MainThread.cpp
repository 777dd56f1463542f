#include "platform/threading/MainThread.h"

#include "platform/threading/ThreadSanitizerHandOver.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>

namespace platform {

namespace {

std::function<void()> guarded(std::function<void()> work, const QObject* context) {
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
  // Qt's event queue orders the hand-over with locks of its own; the marks
  // let a ThreadSanitizer build see that order too.
  auto job = std::make_shared<std::function<void()>>(guarded(std::move(work), context));
  tsan::handOver(job.get());
  const tsan::UnrecordedScope queueing;
  // The job is moved into the queued call, so the GUI thread holds its only
  // reference: it is never destroyed here, after the GUI thread has run it.
  QMetaObject::invokeMethod(
      app,
      [job = std::move(job)] {
        tsan::takeOver(job.get());
        (*job)();
      },
      Qt::QueuedConnection);
}

void runOnMainThreadAfter(int delayMs, std::function<void()> work, const QObject* context) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  // The delay counts from this call, on whichever thread makes it; the time
  // spent reaching the GUI thread is taken off what remains.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(delayMs, 0));
  auto arm = [deadline, job = guarded(std::move(work), context)]() mutable {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A precise timer: Qt's default coarse timers may fire 5 % early or late.
    QTimer::singleShot(std::max(left, std::chrono::milliseconds::zero()), Qt::PreciseTimer,
                       QCoreApplication::instance(), std::move(job));
  };
  if (isMainThread()) {
    arm();
    return;
  }
  // The timer must be armed from the GUI thread, whichever thread asks.
  runOnMainThread(std::move(arm));
}

bool isMainThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

void finishPooledWork() {
  QThreadPool* pool = QThreadPool::globalInstance();
  // What a handed-over job runs may start further pooled work.
  do {
    pool->waitForDone();
    QCoreApplication::sendPostedEvents();
  } while (!pool->waitForDone(0));
}

}  // namespace platform
