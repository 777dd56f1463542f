// A detached program is stopped with everything in its process group: a
// member that ignores SIGTERM is killed once the grace period has passed,
// and a program that runs never counts as ended. The program also runs once
// with pidfd_open refused (tests/stubs/pidfd_refused.cpp preloaded, as the
// test "unit.detached_process_without_pidfd_test"), where the program is
// known by its id and start time.
#include "platform/process/DetachedProcess.h"
#include "support/TestEnvironment.h"
#include "support/launch/FakeFreeRDPRuntime.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ostream>

extern "C" {
#include <sys/pidfd.h>
}
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// As the display server's stop has it.
constexpr auto kGrace = 2s;

struct Program {
  const char* name;
  // A bash script; it writes the ids of its group's members, the program's
  // own first, to the file in $1, one a line, then runs until it is stopped.
  const char* script;
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

class DetachedProcessStop : public ::testing::TestWithParam<Program> {};

TEST(DetachedProcessWithoutDescriptors, ThisRunHasTheDescriptorsItExpects) {
  const bool refused = qEnvironmentVariableIsSet("OSKU_TEST_PIDFD_REFUSED");
  const int descriptor = ::pidfd_open(::getpid(), 0);
  if (descriptor >= 0) ::close(descriptor);
  if (refused) {
    EXPECT_LT(descriptor, 0) << "the preloaded stub did not refuse pidfd_open";
  } else if (descriptor < 0) {
    GTEST_SKIP() << "this system offers no process descriptors: " << std::strerror(errno);
  }
}

TEST_P(DetachedProcessStop, NoMemberOfItsGroupRunsAfterTheStop) {
  const QTemporaryDir scratch;
  const QString members = scratch.filePath(QStringLiteral("members"));
  QProcess bash;
  bash.setProgram(QStringLiteral("/bin/bash"));
  bash.setArguments({QStringLiteral("-c"), QString::fromUtf8(GetParam().script), QStringLiteral("bash"), members});
  std::optional<platform::DetachedProcess> program = platform::DetachedProcess::start(bash);
  ASSERT_TRUE(program.has_value());

  QList<qint64> ids;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    ids.clear();
    for (const QByteArray& line : testsupport::readFile(members).split('\n')) {
      if (!line.isEmpty()) ids << line.toLongLong();
    }
    return ids.size() == 2;
  }, 30s));
  ASSERT_EQ(ids.value(0), program->id());
  ASSERT_NE(::getpgid(static_cast<pid_t>(program->id())), ::getpgrp()) << "started in this program's group";
  EXPECT_FALSE(program->hasEnded()) << "counted as ended while it runs";

  program->stopWithItsGroup(kGrace);

  EXPECT_TRUE(program->hasEnded());
  for (const qint64 id : ids) {
    EXPECT_FALSE(testsupport::processIsAlive(id)) << "member " << id << " still runs";
    if (testsupport::processIsAlive(id)) ::kill(static_cast<pid_t>(id), SIGKILL);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, DetachedProcessStop,
    ::testing::Values(
        Program{"ends_on_sigterm", R"(sleep 600 & printf '%s\n%s\n' $$ $! >"$1"; wait)"},
        Program{"its_child_ignores_sigterm",
                R"((trap '' TERM; exec sleep 600) & printf '%s\n%s\n' $$ $! >"$1"; wait)"},
        Program{"it_ignores_sigterm", R"(trap '' TERM; sleep 600 & printf '%s\n%s\n' $$ $! >"$1"; wait)"}),
    [](const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

}  // namespace
