#include "platform/WriteBehind.h"

#include "platform/SerialQueue.h"

#include <QCoreApplication>

namespace platform::WriteBehind {

namespace {

SerialQueue& writer() {
  static SerialQueue queue;
  // The writes use Qt's own process-wide state, which goes when the
  // application object does: they are done by then.
  static const bool flushedWithTheApplication = [] {
    qAddPostRoutine(&flush);
    return true;
  }();
  (void)flushedWithTheApplication;
  return queue;
}

}  // namespace

void enqueue(std::function<void()> write) { writer().async(std::move(write)); }

void afterWrites(const std::function<void()>& read) { writer().sync(read); }

void flush() {
  writer().sync([] {});
}

}  // namespace platform::WriteBehind
