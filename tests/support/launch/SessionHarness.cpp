#include "support/launch/SessionHarness.h"

#include "platform/settings/Deployment.h"
#include "platform/time/Timeouts.h"

namespace testsupport {

using namespace std::chrono_literals;

SessionHarness::SessionHarness() {
  platform::Deployment deployment;  // no directory hosts: nothing leaves the machine
  deployment.serviceDomain = QStringLiteral("osku.test");
  deployment.makerDomain = QStringLiteral("maker.test");
  deployment.exampleAddress = QStringLiteral("192.0.2.10");
  deployment.exampleHostName = QStringLiteral("rdp.example.test");
  platform::Deployment::setCurrentForTests(deployment);

  platform::Timeouts::overrideForTests("session.clientStartDelay", 50ms);
  platform::Timeouts::overrideForTests("session.windowLookup", 100ms);
  platform::Timeouts::overrideForTests("session.windowWait", 500ms);
}

SessionHarness::~SessionHarness() {
  subscriptions_.clear();
  // Pending session work holds the manager; let it run out so nothing of
  // this test reaches the next one.
  std::weak_ptr<RDPManager> weak = manager_;
  manager_.reset();
  waitUntil([&] { return weak.expired(); }, 30s);
  platform::Timeouts::clearOverridesForTests();
}

RDPManager& SessionHarness::manager() {
  if (!manager_) {
    manager_ = RDPManager::create();
    subscriptions_.push_back(manager_->statusText.subscribe([this](const QString& text) { statusHistory << text; }));
    subscriptions_.push_back(manager_->isConnected.subscribe([this](bool connected) {
      if (connected) everConnected = true;
    }));
  }
  return *manager_;
}

void SessionHarness::fillValidInputs() {
  RDPManager& m = manager();
  m.username = kUser;
  m.password = kPassword;
  m.selectedServer = ServerEntry::custom();
  m.customIP = QStringLiteral("127.0.0.1");
}

bool SessionHarness::waitForAlert(std::chrono::milliseconds timeout) {
  return waitUntil([&] { return manager().showAlert(); }, timeout);
}

bool SessionHarness::waitForStatus(const QString& text, std::chrono::milliseconds timeout) {
  // The directory writes the same status line, so a text may be replaced
  // before the loop looks: what counts is that it was written.
  const qsizetype from = statusHistory.size();
  return waitUntil([&] { return manager().statusText() == text || statusHistory.mid(from).contains(text); },
                   timeout);
}

bool SessionHarness::statusSequenceContains(const QStringList& expected) const {
  return containsInOrder(statusHistory, expected);
}

bool SessionHarness::containsInOrder(const QStringList& lines, const QStringList& expected) {
  qsizetype next = 0;
  for (const QString& line : lines) {
    if (next < expected.size() && line == expected[next]) ++next;
  }
  return next == expected.size();
}

}  // namespace testsupport
