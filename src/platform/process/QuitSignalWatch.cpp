/*
 * Turns bytes waiting on a descriptor into Qt signals: a notifier sees it become readable and the
 * slot drains it, emitting once per byte.
 */
#include "platform/process/QuitSignalWatch.h"

#include "platform/process/QuitSignals.h"

#include <QSocketNotifier>

#include <unistd.h>

namespace platform {

QuitSignalWatch::QuitSignalWatch(const QuitSignals& caught, QObject* parent)
    : QObject(parent), pending_(caught.pendingDescriptor()) {
  if (pending_ < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(pending_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitSignalWatch::readPending);
}

QuitSignalWatch::~QuitSignalWatch() = default;

void QuitSignalWatch::readPending() {
  // The descriptor does not block, so the read fails once it is empty.
  unsigned char byte = 0;
  while (::read(pending_, &byte, 1) == 1) emit received(byte);
}

}  // namespace platform
