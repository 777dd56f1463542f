#pragma once

#include "platform/threading/MainThread.h"
#include "platform/threading/ThreadSanitizerHandOver.h"

#include <QThreadPool>

#include <functional>
#include <memory>

// Runs work on a pooled worker, then hands its result to apply on the GUI
// thread while the owner still exists: long work on large data (decoding,
// sorting a directory) without stalling the window. The owner is held weakly
// throughout, so it is never released on the worker.
template <typename Result, typename Owner>
void offGuiThread(std::weak_ptr<Owner> owner, std::function<Result()> work,
                  std::function<void(Owner&, Result)> apply) {
  auto job = std::make_shared<std::function<void()>>(
      [owner, work = std::move(work), apply = std::move(apply)]() mutable {
        if (owner.expired()) return;
        // The result moves into the queued call, and the job into the pooled
        // one, so each is released only by the thread that last uses it.
        auto result = std::make_shared<Result>(work());
        platform::runOnMainThread([owner, result = std::move(result), apply = std::move(apply)] {
          if (auto self = owner.lock()) apply(*self, std::move(*result));
        });
      });
  // Qt's pool orders the hand-over with locks of its own; the marks let a
  // ThreadSanitizer build see that order too.
  platform::tsan::handOver(job.get());
  const platform::tsan::UnrecordedScope queueing;
  QThreadPool::globalInstance()->start([job = std::move(job)] {
    platform::tsan::takeOver(job.get());
    (*job)();
  });
}
