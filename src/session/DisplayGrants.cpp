#include "session/DisplayGrants.h"

#include "platform/FileTests.h"
#include "platform/UserAccount.h"
#include "runtime/OskuBundledRuntime.h"
#include "runtime/ToolRun.h"

namespace {

constexpr auto kToolWait = std::chrono::seconds(10);

}  // namespace

std::unique_ptr<DisplayGrants> DisplayGrants::grantOnSessionDisplay() {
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
