/*
 * Checks the parsing of the kernel's socket table on fixed text, then the live listing on a socket
 * that the test opens itself. The second test also ties two sources together: the inode found by
 * name must be among those found through the process's descriptors.
 */
#include "platform/net/UnixSockets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using platform::parseUnixSocketTable;

TEST(UnixSocketTableTest, ReadsInodesNamesAndListeningFromTheKernelsTable) {
  // Flags 00010000 marks a listening socket. The third row repeats the first one's path with flags
  // 0, so the name alone cannot decide the answer.
  const QByteArray table =
      "Num       RefCount Protocol Flags    Type St Inode Path\n"
      "000000000fe7afa7: 00000002 00000000 00010000 0001 01 20371 /tmp/.X11-unix/X57\n"
      "00000000e18de336: 00000002 00000000 00010000 0001 01 20370 @/tmp/.X11-unix/X57\n"
      "0000000013c2b3e0: 00000003 00000000 00000000 0001 03 20412 /tmp/.X11-unix/X57\n"
      "00000000a1b2c3d4: 00000003 00000000 00000000 0001 03 20413\n"
      "0000000055aa55aa: 00000002 00000000 00010000 0001 01 777 /run/user/1000/a folder/with spaces\n"
      "not a line of the table\n"
      "00000000deadbeef: 00000002 00000000 zz 0001 01 12 /bad/flags\n"
      "\n";
  const std::vector<platform::UnixSocketEntry> entries = parseUnixSocketTable(table);
  // The header, the line of free text, the row with unreadable flags and the blank line are
  // skipped without ending the parse, which leaves five entries.
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].inode, 20371u);
  EXPECT_EQ(entries[0].name, QStringLiteral("/tmp/.X11-unix/X57"));
  EXPECT_TRUE(entries[0].listening);
  EXPECT_EQ(entries[1].name, QStringLiteral("@/tmp/.X11-unix/X57"));
  EXPECT_TRUE(entries[1].listening);
  // An accepted connection carries the listener's name but does not listen.
  EXPECT_EQ(entries[2].name, QStringLiteral("/tmp/.X11-unix/X57"));
  EXPECT_FALSE(entries[2].listening);
  // A socket without a name keeps its entry, with an empty name.
  EXPECT_TRUE(entries[3].name.isEmpty());
  // The path runs to the end of the line, so blanks inside it are part of the name.
  EXPECT_EQ(entries[4].name, QStringLiteral("/run/user/1000/a folder/with spaces"));
}

TEST(UnixSocketTableTest, FindsAListeningAbstractSocketOfThisProcess) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  const QByteArray name = "/osku-test/abstract-" + QByteArray::number(::getpid());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::copy(name.begin(), name.end(), address.sun_path + 1);
  // The 1 counts the leading zero byte of the abstract name. No terminating zero is counted, as it
  // would become part of the name.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(fd, 1), 0);

  const auto sockets = platform::unixSockets();
  ASSERT_TRUE(sockets.has_value());
  const auto found = std::find_if(sockets->begin(), sockets->end(), [&](const platform::UnixSocketEntry& entry) {
    return entry.name == u'@' + QString::fromLatin1(name);
  });
  ASSERT_NE(found, sockets->end());
  EXPECT_TRUE(found->listening);
  EXPECT_TRUE(platform::socketInodesOfProcess(::getpid()).contains(found->inode));
  EXPECT_TRUE(platform::socketInodesOfProcess(1 << 30).empty());
  ::close(fd);
}

}  // namespace
