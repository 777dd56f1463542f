#include "session/DisplayGrants.h"

#include "platform/FileTests.h"
#include "platform/UserAccount.h"
#include "runtime/OskuBundledRuntime.h"

#include <QProcess>

namespace {

constexpr int kToolWaitMs = 10000;

// Runs xhost to its end, blocking the caller; its standard output. A tool
// that cannot be started or does not end gives nothing.
QByteArray runXhost(const QString& xhost, const QStringList& arguments, const QProcessEnvironment& environment) {
  QProcess tool;
  tool.setProgram(xhost);
  tool.setArguments(arguments);
  tool.setProcessEnvironment(environment);
  tool.setStandardInputFile(QProcess::nullDevice());
  tool.setStandardErrorFile(QProcess::nullDevice());
  tool.start();
  if (!tool.waitForStarted()) return {};
  if (!tool.waitForFinished(kToolWaitMs)) {
    tool.kill();
    tool.waitForFinished();
    return {};
  }
  return tool.readAllStandardOutput();
}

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
  QStringList lines = QString::fromUtf8(runXhost(xhost_, {}, environment_)).split(u'\n', Qt::SkipEmptyParts);
  if (!lines.isEmpty()) lines.removeFirst();
  return lines;
}

void DisplayGrants::run(const QString& argument) const { runXhost(xhost_, {argument}, environment_); }
