#include "session/display/DisplayGrants.h"

#include "platform/files/FileTests.h"
#include "platform/system/UserAccount.h"
#include "platform/threading/MainThread.h"
#include "platform/threading/PoolLane.h"
#include "runtime/OskuBundledRuntime.h"
#include "runtime/ToolRun.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

namespace {

constexpr auto kToolWait = std::chrono::seconds(10);

// The entries one set of grants added to a display's access list, which it
// removes again when it goes. Runs xhost to its end: on the grant lane only.
class AccessEntries {
 public:
  AccessEntries(QString xhost, QProcessEnvironment environment)
      : xhost_(std::move(xhost)), environment_(std::move(environment)) {}
  ~AccessEntries() {
    for (const QString& grant : added_) run(u'-' + grant);
  }
  AccessEntries(const AccessEntries&) = delete;
  AccessEntries& operator=(const AccessEntries&) = delete;

  void grant() {
    // The access list names a grant in its own words ("INET:localhost",
    // "SI:localuser:name"), so a grant counts as added when the list grew by it.
    QStringList before = accessList();
    for (const QString& grant : {QStringLiteral("localhost"), QStringLiteral("SI:localuser:") + platform::loginName()}) {
      run(u'+' + grant);
      const QStringList after = accessList();
      if (after.size() > before.size()) added_ << grant;
      before = after;
    }
  }

 private:
  QStringList accessList() const {
    // The first line says whether access control is on; each further line is one entry.
    const QByteArray listed =
        OskuBundledRuntime::runToolToEnd(xhost_, {}, environment_, kToolWait).value_or(QByteArray());
    QStringList lines = QString::fromUtf8(listed).split(u'\n', Qt::SkipEmptyParts);
    if (!lines.isEmpty()) lines.removeFirst();
    return lines;
  }

  void run(const QString& argument) const { OskuBundledRuntime::runToolToEnd(xhost_, {argument}, environment_, kToolWait); }

  QString xhost_;
  QProcessEnvironment environment_;
  QStringList added_;
};

// Every grant and take-back of the process, in the order asked for. The
// session's display is one at a time, so one line serves them all.
platform::PoolLane& grantLane() {
  static platform::PoolLane lane;
  return lane;
}

// Grants on the session's display as the runtime finds it now, into entries.
void grantOnSessionDisplay(std::optional<AccessEntries>& entries) {
  if (OskuBundledRuntime::sessionDisplay().kind == OskuBundledRuntime::SessionDisplay::Kind::desktop) return;
  const std::optional<QString> xhost = OskuBundledRuntime::resolvedXhostPath();
  if (!xhost || !platform::isExecutable(*xhost)) return;
  entries.emplace(*xhost, OskuBundledRuntime::runtimeEnvironment());
  entries->grant();
}

}  // namespace

// Shared by the grants' owner on the GUI thread and the lane's jobs; only the
// lane touches the entries.
struct DisplayGrants::Made {
  std::optional<AccessEntries> entries;
  std::atomic<bool> dropped = false;
};

DisplayGrants::DisplayGrants(std::function<void()> inPlace) : made_(std::make_shared<Made>()) {
  grantLane().async([made = made_, inPlace = std::move(inPlace)]() mutable {
    if (made->dropped) return;
    grantOnSessionDisplay(made->entries);
    // Whether the grants were dropped meanwhile is known for certain only on
    // the GUI thread, which drops them.
    platform::runOnMainThread([made, inPlace = std::move(inPlace)] {
      if (!made->dropped) inPlace();
    });
  });
}

DisplayGrants::~DisplayGrants() {
  made_->dropped = true;
  grantLane().async([made = std::move(made_)] { made->entries.reset(); });
}
