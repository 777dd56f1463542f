/*
 * Feeds hand-built netlink datagrams to UnixDiagReplyReader, so its parsing is tested without
 * asking the kernel. Small builders nest the layers: an attribute goes into a socket description,
 * which goes into a message, and several messages joined make a datagram. The reader collects
 * sockets across calls to read and reports more, done or failed; once it is done or failed, later
 * datagrams leave that result as it is.
 */
#include "platform/net/UnixDiagReplies.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

using platform::UnixDiagReplyReader;
using Kind = UnixDiagReplyReader::Kind;
using Progress = UnixDiagReplyReader::Progress;

// The request number that the replies must carry; messages with another number belong to a
// different request and are skipped.
constexpr quint32 kSequence = 7;

template <typename T>
QByteArray bytesOf(const T& value) {
  return QByteArray(reinterpret_cast<const char*>(&value), sizeof(value));
}

// Netlink aligns messages and attributes to four bytes, so the next one starts at a multiple of
// four.
QByteArray padded(QByteArray bytes) {
  while (bytes.size() % 4 != 0) bytes.append('\0');
  return bytes;
}

// A netlink message as the kernel writes it; `length` overrides the length field.
QByteArray message(quint16 type, const QByteArray& payload, quint32 sequence = kSequence, int length = -1) {
  nlmsghdr header{};
  // The length covers header and payload but not the padding added below, so a reader has to round
  // it up to find the next message.
  header.nlmsg_len = length >= 0 ? static_cast<quint32>(length) : static_cast<quint32>(NLMSG_HDRLEN + payload.size());
  header.nlmsg_type = type;
  header.nlmsg_flags = NLM_F_MULTI;
  header.nlmsg_seq = sequence;
  return padded(bytesOf(header) + payload);
}

QByteArray attribute(quint16 type, const QByteArray& value) {
  nlattr header{};
  // Likewise without padding: a name of 19 bytes gives a length of 23, while the attribute takes
  // up 24 bytes.
  header.nla_len = static_cast<quint16>(NLA_HDRLEN + value.size());
  header.nla_type = type;
  return padded(bytesOf(header) + value);
}

// Builds the reply for one socket: the fixed part first, then any attributes. The family can be
// changed to produce a reply the reader must refuse.
QByteArray described(quint32 inode, quint8 state, const QByteArray& attributes = {}, quint8 family = AF_UNIX) {
  unix_diag_msg socket{};
  socket.udiag_family = family;
  socket.udiag_type = SOCK_STREAM;
  socket.udiag_state = state;
  socket.udiag_ino = inode;
  return message(SOCK_DIAG_BY_FAMILY, bytesOf(socket) + attributes);
}

QByteArray named(const QByteArray& name) { return attribute(UNIX_DIAG_NAME, name); }
// Error and end messages both start with an int: zero for success, or a negated errno value.
QByteArray outcome(int code, quint16 type) { return message(type, bytesOf(code)); }

TEST(UnixDiagRepliesTest, ADumpIsReadOverSeveralDatagramsUntilItsEnd) {
  // The first datagram mixes two real sockets with a no-op and a reply numbered 6 instead of 7.
  // The last two must be passed over without ending the dump or adding a socket.
  UnixDiagReplyReader reader(Kind::dump, kSequence);
  const QByteArray first =
      described(20371, TCP_LISTEN, named(QByteArray("/tmp/.X11-unix/X57", 19))) +  // a path with its zero
      message(NLMSG_NOOP, {}) + message(SOCK_DIAG_BY_FAMILY, "left of a request given up on", kSequence - 1) +
      described(20370, TCP_LISTEN, attribute(UNIX_DIAG_VFS, QByteArray(8, '\1')) + named(QByteArray("\0/tmp/.X11-unix/X57", 19)));
  EXPECT_EQ(reader.read(first), Progress::more);
  const QByteArray second = described(20412, TCP_ESTABLISHED) + described(5, TCP_LISTEN, named(QByteArray("\0a\0b", 4)));
  EXPECT_EQ(reader.read(second), Progress::more);
  EXPECT_EQ(reader.read(outcome(0, NLMSG_DONE)), Progress::done);
  // Nothing after the end changes the answer.
  EXPECT_EQ(reader.read(described(6, TCP_LISTEN)), Progress::done);

  const auto& sockets = reader.sockets();
  // Two sockets from each datagram, in order of arrival; the one sent after the end, inode 6, is
  // not among them.
  ASSERT_EQ(sockets.size(), 4u);
  EXPECT_EQ(sockets[0].inode, 20371u);
  // The name was sent with 19 bytes including its closing zero, which must not end up in the
  // string.
  EXPECT_EQ(sockets[0].name, QStringLiteral("/tmp/.X11-unix/X57"));
  EXPECT_TRUE(sockets[0].listening);
  // An abstract name starts with a zero byte, shown as @. That keeps it apart from the path of the
  // same spelling, and further zeros inside a name are shown the same way.
  EXPECT_EQ(sockets[1].name, QStringLiteral("@/tmp/.X11-unix/X57"));
  // A socket without a name attribute is still listed, with an empty name.
  EXPECT_TRUE(sockets[2].name.isEmpty());
  EXPECT_FALSE(sockets[2].listening);
  EXPECT_EQ(sockets[3].name, QStringLiteral("@a@b"));
}

TEST(UnixDiagRepliesTest, AQuestionAboutOneSocketEndsWithItsDescriptionOrAnError) {
  UnixDiagReplyReader found(Kind::oneSocket, kSequence);
  // A question about one socket gets no end message, so the description itself completes the
  // answer; in a dump the same message would give more.
  EXPECT_EQ(found.read(described(42, TCP_LISTEN, named(QByteArray("\0x", 2)))), Progress::done);
  ASSERT_EQ(found.sockets().size(), 1u);
  EXPECT_EQ(found.sockets()[0].name, QStringLiteral("@x"));

  UnixDiagReplyReader gone(Kind::oneSocket, kSequence);
  EXPECT_EQ(gone.read(outcome(-ENOENT, NLMSG_ERROR)), Progress::failed);
  // The kernel sends the code negated; error() hands it back as a positive errno value.
  EXPECT_EQ(gone.error(), ENOENT);
}

// Every answer here is unusable: read past no end, and say so.
struct Unusable {
  std::string what;
  QByteArray datagram;
  // Zero where the reader itself finds the answer malformed or incomplete, otherwise the errno
  // value the kernel reported.
  int error;
};

TEST(UnixDiagRepliesTest, AnAnswerThatDoesNotReadOrReportsAFailureIsUnusable) {
  const QByteArray socket = described(1, TCP_LISTEN);
  const QByteArray header = socket.first(NLMSG_HDRLEN);
  // Lengths are wrong in both directions. A message header has 16 bytes, so a stated 8 is too
  // small and 4096 runs past the datagram. For attributes the first two bytes are overwritten, low
  // byte first, with 64, which is beyond the message, or with 2, less than the 4-byte header. The
  // end message with a negative code shows that a dump can also fail at its very end.
  const std::vector<Unusable> cases = {
      {"a header cut short", socket.first(10), 0},
      {"a length below the header's", message(SOCK_DIAG_BY_FAMILY, {}, kSequence, 8), 0},
      {"a length beyond the datagram", message(SOCK_DIAG_BY_FAMILY, {}, kSequence, 4096), 0},
      {"a socket cut short", message(SOCK_DIAG_BY_FAMILY, QByteArray(6, '\0')), 0},
      {"a socket of another family", described(1, TCP_LISTEN, {}, AF_INET), 0},
      {"an attribute beyond its message", described(1, TCP_LISTEN, named("/x").replace(0, 2, QByteArray("\x40\0", 2))), 0},
      {"an attribute shorter than its header", described(1, TCP_LISTEN, named("/x").replace(0, 2, QByteArray("\x02\0", 2))), 0},
      {"an error", outcome(-EPERM, NLMSG_ERROR), EPERM},
      {"an error message cut short", message(NLMSG_ERROR, {}), 0},
      {"a dump that failed", outcome(-ENOBUFS, NLMSG_DONE), ENOBUFS},
      {"lost messages", message(NLMSG_OVERRUN, {}), 0},
      {"a message of no known type", message(0x99, {}), 0},
  };
  for (const Unusable& unusable : cases) {
    // A new reader for each case, because a failure is permanent and would carry over into the
    // next one.
    UnixDiagReplyReader reader(Kind::dump, kSequence);
    EXPECT_EQ(reader.read(unusable.datagram), Progress::failed) << unusable.what;
    EXPECT_EQ(reader.error(), unusable.error) << unusable.what;
    // Once unusable, later datagrams do not make it usable.
    EXPECT_EQ(reader.read(outcome(0, NLMSG_DONE)), Progress::failed) << unusable.what;
  }
}

}  // namespace
