/*
 * Holds the kernel's socket diagnostics against real Unix sockets opened by the test process
 * itself. The fixture opens them in the order that listening, connecting and accepting need, and
 * keeps the descriptors in members while a test runs. The tests then find their own sockets in the
 * answers by inode number, because those answers also cover sockets of other programs and because
 * several sockets can share one name.
 */
#include "platform/net/UnixSockets.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <optional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using platform::Presence;
using platform::UniqueFd;
using platform::UnixSocketDiagnostics;
using platform::UnixSocketEntry;

// A stream socket bound to `name`: a path, or an abstract name when it starts with "@".
UniqueFd boundSocket(const QByteArray& name) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const bool abstract = name.startsWith('@');
  const QByteArray bytes = abstract ? name.mid(1) : name;
  // An abstract name starts after a zero byte at the front of sun_path, which the zeroed address
  // already holds. The "@" only stands for that byte in text, so it is dropped before copying.
  std::copy(bytes.begin(), bytes.end(), address.sun_path + (abstract ? 1 : 0));
  // A path is given with its terminating zero, an abstract name without.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + bytes.size());
  // The extra 1 in the length is the leading zero of an abstract name or the terminating zero of a
  // path: "@ab" gives 3 bytes of sun_path, "/ab" gives 4. Every byte within the length belongs to
  // an abstract name, so sizeof(address) would bind a longer, zero-padded name. A failed bind
  // gives an empty descriptor, which SetUp catches with isOpen().
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) return {};
  return fd;
}

// For a socket, fstat reports the same inode number as the kernel's socket listings, which makes
// it the key for every comparison here. A failed fstat gives 0.
quint64 inodeOf(const UniqueFd& fd) {
  struct stat status {};
  return ::fstat(fd.get(), &status) == 0 ? status.st_ino : 0;
}

std::optional<UnixSocketEntry> withInode(const std::vector<UnixSocketEntry>& sockets, quint64 inode) {
  const auto found = std::ranges::find(sockets, inode, &UnixSocketEntry::inode);
  if (found == sockets.end()) return std::nullopt;
  return *found;
}

// Listeners on a path and on an abstract name, a socket bound but not
// listening, and a connection accepted by the path's listener.
class KernelSockets : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    path_ = QFile::encodeName(folder_.filePath(QStringLiteral("listening socket")));
    // Abstract names are shared across the network namespace, not tied to a folder, so the process
    // id keeps two test runs from colliding at bind.
    abstract_ = "@/osku-test/listening-" + QByteArray::number(::getpid());
    pathListener_ = boundSocket(path_);
    abstractListener_ = boundSocket(abstract_);
    bound_ = boundSocket("@/osku-test/bound-" + QByteArray::number(::getpid()));
    ASSERT_TRUE(pathListener_.isOpen() && abstractListener_.isOpen() && bound_.isOpen());
    ASSERT_EQ(::listen(pathListener_.get(), 1), 0);
    ASSERT_EQ(::listen(abstractListener_.get(), 1), 0);

    client_ = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::copy(path_.begin(), path_.end(), address.sun_path);
    // A blocking connect on a Unix stream socket finishes once the connection is queued at the
    // listener, without waiting for accept. That lets one thread do both, but listen must come
    // first.
    ASSERT_EQ(::connect(client_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    accepted_ = UniqueFd(::accept4(pathListener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(accepted_.isOpen());
  }

  QTemporaryDir folder_;
  QByteArray path_;
  QByteArray abstract_;
  UniqueFd pathListener_;
  UniqueFd abstractListener_;
  UniqueFd bound_;
  UniqueFd client_;
  UniqueFd accepted_;
};

TEST_F(KernelSockets, ListenersAreListedWithTheirNamesAndNothingElseIs) {
  UnixSocketDiagnostics kernel = UnixSocketDiagnostics::open();
  const auto listeners = kernel.listening();
  ASSERT_TRUE(listeners.has_value());
  const auto path = withInode(*listeners, inodeOf(pathListener_));
  const auto abstract = withInode(*listeners, inodeOf(abstractListener_));
  ASSERT_TRUE(path && abstract);
  EXPECT_EQ(path->name, QFile::decodeName(path_));
  EXPECT_EQ(abstract->name, QString::fromLatin1(abstract_));
  EXPECT_TRUE(path->listening && abstract->listening);
  EXPECT_TRUE(std::ranges::all_of(*listeners, &UnixSocketEntry::listening));
  EXPECT_FALSE(withInode(*listeners, inodeOf(bound_)));
  // The accepted socket has the same name as the path's listener, so only its inode can show that
  // it was left out.
  EXPECT_FALSE(withInode(*listeners, inodeOf(accepted_)));

  // Asked for every socket, the kernel lists the others too; the accepted
  // connection carries its listener's name.
  const auto all = kernel.all();
  ASSERT_TRUE(all.has_value());
  const auto accepted = withInode(*all, inodeOf(accepted_));
  ASSERT_TRUE(accepted && withInode(*all, inodeOf(bound_)) && withInode(*all, inodeOf(client_)));
  EXPECT_EQ(accepted->name, QFile::decodeName(path_));
  EXPECT_FALSE(accepted->listening);
}

TEST_F(KernelSockets, EachSocketIsAskedAboutByItsInodeUntilItCloses) {
  UnixSocketDiagnostics kernel = UnixSocketDiagnostics::open();
  const platform::UnixSocketLookup listener = kernel.socket(inodeOf(abstractListener_));
  ASSERT_EQ(listener.presence, Presence::present);
  EXPECT_TRUE(listener.socket.listening);
  EXPECT_EQ(listener.socket.name, QString::fromLatin1(abstract_));
  const platform::UnixSocketLookup accepted = kernel.socket(inodeOf(accepted_));
  ASSERT_EQ(accepted.presence, Presence::present);
  EXPECT_FALSE(accepted.socket.listening);
  EXPECT_EQ(accepted.socket.name, QFile::decodeName(path_));

  // The inode must be read while the descriptor is open, since fstat has nothing to ask
  // afterwards.
  const quint64 closed = inodeOf(accepted_);
  accepted_.reset();
  EXPECT_EQ(kernel.socket(closed).presence, Presence::absent);
  // A descriptor that is no Unix socket, and numbers no socket can have.
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const UniqueFd reading(ends[0]);
  const UniqueFd writing(ends[1]);
  // A pipe's inode is a real number that belongs to no Unix socket, so the answer is a definite
  // absent.
  EXPECT_EQ(kernel.socket(inodeOf(reading)).presence, Presence::absent);
  // Here the answer is unknown, not absent. The kernel's request has 32 bits for the inode, and
  // 2^40 cut to 32 bits would be 0.
  EXPECT_EQ(kernel.socket(0).presence, Presence::unknown);
  EXPECT_EQ(kernel.socket(quint64{1} << 40).presence, Presence::unknown);
  // The connection is still good for questions after those answers.
  EXPECT_EQ(kernel.socket(inodeOf(pathListener_)).presence, Presence::present);
}

TEST_F(KernelSockets, TheSocketsOfAProcessAreFoundByItsDescriptors) {
  const std::set<quint64> held = platform::socketInodesOfProcess(::getpid());
  for (const UniqueFd* socket : {&pathListener_, &abstractListener_, &bound_, &client_, &accepted_}) {
    EXPECT_TRUE(held.contains(inodeOf(*socket)));
  }
  // Process id 2^30 lies above the highest id Linux can give out, 2^22, so no process can have it.
  EXPECT_TRUE(platform::socketInodesOfProcess(1 << 30).empty());
}

}  // namespace
