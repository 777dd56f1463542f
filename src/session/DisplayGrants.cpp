/*
 * Adds X access entries by running xhost and remembers which ones made the list grow, so the
 * destructor removes just those. Each removal blocks on a child process, so it can be moved to
 * Qt's pool; a process-wide count of pending removals then holds back the next grant until they
 * have ended.
 */
#include "session/DisplayGrants.h"

#include "platform/files/FileTests.h"
#include "platform/system/UserAccount.h"
#include "runtime/OskuBundledRuntime.h"
#include "runtime/ToolRun.h"

#include <QThreadPool>

#include <condition_variable>
#include <mutex>

namespace {

// Limit for one xhost run. grant() makes five runs, so it can block for about 50 seconds if each
// one hangs.
constexpr auto kToolWait = std::chrono::seconds(10);

// Take-backs handed to the pool and not yet done.
struct TakeBacks {
  std::mutex mutex;
  std::condition_variable done;
  int pending = 0;
};

TakeBacks& takeBacks() {
  static TakeBacks inFlight;
  return inFlight;
}

}  // namespace

void DisplayGrants::takeBackInBackground(std::unique_ptr<DisplayGrants> grants) {
  if (!grants) return;
  TakeBacks& inFlight = takeBacks();
  {
    // Counted before the task is queued, so a grant requested right after this call already waits
    // for it.
    const std::lock_guard lock(inFlight.mutex);
    ++inFlight.pending;
  }
  // The shared_ptr keeps the lambda copyable, which std::function requires; a captured unique_ptr
  // would not.
  QThreadPool::globalInstance()->start([grants = std::shared_ptr<DisplayGrants>(std::move(grants)), &inFlight]() mutable {
    // Runs the destructor, and with it the xhost removals, before the count drops.
    grants.reset();
    {
      const std::lock_guard lock(inFlight.mutex);
      --inFlight.pending;
    }
    inFlight.done.notify_all();
  });
}

std::unique_ptr<DisplayGrants> DisplayGrants::grantOnSessionDisplay() {
  {
    TakeBacks& inFlight = takeBacks();
    std::unique_lock lock(inFlight.mutex);
    inFlight.done.wait(lock, [&inFlight] { return inFlight.pending == 0; });
  }
  if (OskuBundledRuntime::sessionDisplay().kind == OskuBundledRuntime::SessionDisplay::Kind::desktop) return nullptr;
  const std::optional<QString> xhost = OskuBundledRuntime::resolvedXhostPath();
  if (!xhost || !platform::isExecutable(*xhost)) return nullptr;
  auto grants = std::make_unique<DisplayGrants>(*xhost, OskuBundledRuntime::runtimeEnvironment());
  grants->grant();
  return grants;
}

DisplayGrants::DisplayGrants(QString xhost, QProcessEnvironment environment)
    : xhost_(std::move(xhost)), environment_(std::move(environment)) {}

DisplayGrants::~DisplayGrants() {
  for (const QString& grant : added_) run(u'-' + grant);
}

void DisplayGrants::grant() {
  // The access list names a grant in its own words ("INET:localhost",
  // "SI:localuser:name"), so a grant counts as added when the list grew by it.
  QStringList before = accessList();
  for (const QString& grant : {QStringLiteral("localhost"), QStringLiteral("SI:localuser:") + platform::loginName()}) {
    run(u'+' + grant);
    const QStringList after = accessList();
    // An entry that was already listed leaves the size unchanged, so it is not recorded and
    // outlives this object.
    if (after.size() > before.size()) added_ << grant;
    before = after;
  }
}

QStringList DisplayGrants::accessList() const {
  // The first line says whether access control is on; each further line is one entry.
  const QByteArray listed = OskuBundledRuntime::runToolToEnd(xhost_, {}, environment_, kToolWait).value_or(QByteArray());
  QStringList lines = QString::fromUtf8(listed).split(u'\n', Qt::SkipEmptyParts);
  if (!lines.isEmpty()) lines.removeFirst();
  return lines;
}

void DisplayGrants::run(const QString& argument) const {
  OskuBundledRuntime::runToolToEnd(xhost_, {argument}, environment_, kToolWait);
}
