// Which desktop displays are local X servers, and which cookie of an X
// authority file Xlib would send to a local display.
#include "platform/desktop/HostDisplay.h"
#include "platform/desktop/XAuthority.h"
#include "platform/system/HostFacts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using platform::XAuthorization;

// A number comes back only when the host part is empty or "unix"; the screen after the dot is
// dropped, so ":12.1" gives 12. A host name, even localhost, means a network connection and gives
// nothing, as does trailing text such as the blank in ":1 ".
TEST(HostDisplayTest, DisplayNamesThatReachALocalSocket) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {":0", 0},          {":0.0", 0},           {":12.1", 12},       {"unix:3", 3},   {"unix:3.0", 3},
      {"localhost:10.0", std::nullopt},          {"host.example:0", std::nullopt}, {"", std::nullopt},
      {":", std::nullopt}, {":x", std::nullopt}, {"wayland-0", std::nullopt},      {":1 ", std::nullopt},
  };
  for (const auto& [name, number] : cases) {
    EXPECT_EQ(platform::localDisplayNumber(QString::fromLatin1(name)), number) << name;
  }
}

// Gives each test an X11 socket folder of its own below a temporary directory, so the desktop's
// real sockets cannot influence the result.
class LocalHostDisplaySocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rebased facts must be active before the socket folder is read from them, otherwise
    // folder_ would name the real system folder.
    platform::HostFacts::setActiveForTests(platform::HostFacts::linux().rebased(root_.path()));
    folder_ = platform::HostFacts::active().x11SocketFolder;
    QDir().mkpath(folder_);
    saved_ = qgetenv("OSKU_HOST_DISPLAY");
  }
  void TearDown() override {
    platform::HostFacts::resetActiveForTests();
    qputenv("OSKU_HOST_DISPLAY", saved_);
  }

  // Leaves a socket file at the path. Closing the descriptor does not remove it, because a bound
  // Unix socket's file stays until it is unlinked. listen is not called, so the tests rely on the
  // file's type and not on a server answering.
  bool listenAt(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // Using >= keeps at least one byte free in sun_path; as the structure starts out zeroed, that
    // byte ends the path.
    if (fd < 0 || static_cast<size_t>(native.size()) >= sizeof(address.sun_path)) return false;
    std::copy(native.begin(), native.end(), address.sun_path);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
  }

  QTemporaryDir root_;
  QString folder_;
  QByteArray saved_;
};

TEST_F(LocalHostDisplaySocketTest, OnlyALocalDisplayWithItsSocketFileCounts) {
  ASSERT_TRUE(listenAt(folder_ + QStringLiteral("/X4")));
  // X5 exists under a server's name but is an ordinary file, which separates a check of the file
  // type from a mere check of existence.
  QFile plain(folder_ + QStringLiteral("/X5"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  const std::pair<const char*, std::optional<QString>> cases[] = {
      {":4.0", folder_ + QStringLiteral("/X4")},
      {"unix:4", folder_ + QStringLiteral("/X4")},
      {"localhost:4", std::nullopt},  // forwarded over the network
      {":5", std::nullopt},           // a plain file is no server's socket
      {":6", std::nullopt},           // nothing there
      {"", std::nullopt},
  };
  for (const auto& [display, socket] : cases) {
    qputenv("OSKU_HOST_DISPLAY", display);
    EXPECT_EQ(platform::localHostDisplaySocket(), socket) << display;
  }
}

// Builds X authority entries the way the file stores them.
class AuthorityFile {
 public:
  // Appends one entry: the family, then address, display number, name and data, each preceded by
  // its length in 16 bits. A display number of "0" is thus stored as the bytes 00 01 30. Returning
  // the object lets entries be chained in file order, which matters because the first match wins.
  AuthorityFile& add(quint16 family, const QByteArray& address, const QByteArray& number, const QByteArray& name,
                     const QByteArray& data) {
    number16(family);
    for (const QByteArray* field : {&address, &number, &name, &data}) {
      number16(static_cast<quint16>(field->size()));
      bytes_ += *field;
    }
    return *this;
  }
  // Writes the entries to a file in the given folder and returns its path, or an empty string if
  // the file cannot be opened. cutShortBy drops that many bytes from the end to imitate a
  // truncated file.
  QString write(const QTemporaryDir& folder, int cutShortBy = 0) const {
    const QString path = folder.filePath(QStringLiteral("Xauthority"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    file.write(bytes_.left(bytes_.size() - cutShortBy));
    return path;
  }

 private:
  // High byte first, whatever the machine's own byte order: 256 becomes 01 00.
  void number16(quint16 value) {
    bytes_ += static_cast<char>(value >> 8);
    bytes_ += static_cast<char>(value & 0xff);
  }
  QByteArray bytes_;
};

// Address families as the authority file stores them: an entry for a named host, one for any host,
// and an IPv4 address.
constexpr quint16 kLocal = 256;
constexpr quint16 kWild = 65535;
constexpr quint16 kInternet = 0;
const QByteArray kCookie = QByteArrayLiteral("MIT-MAGIC-COOKIE-1");

QByteArray thisHost() {
  // The zeroed buffer and the length of one less than its size keep the name terminated even if
  // the host name is cut.
  char name[256] = {};
  ::gethostname(name, sizeof(name) - 1);
  return QByteArray(name);
}

TEST(XAuthorityTest, TheCookieXlibWouldSendToALocalDisplay) {
  const QByteArray host = thisHost();
  struct Case {
    const char* name;
    AuthorityFile file;
    int display;
    std::optional<XAuthorization> expected;
    // Defaults to a complete file, so just the truncated case has to state it.
    int cutShortBy = 0;
  };
  // Display numbers are compared whole: an entry for "1" does not serve display 10. In the
  // truncated case the data length still says 4 while two bytes remain, so the entry must be
  // dropped and not returned with half a cookie.
  const Case cases[] = {
      {"this host's entry", AuthorityFile().add(kLocal, host, "0", kCookie, "aaaa"), 0, XAuthorization{kCookie, "aaaa"}},
      {"other hosts, other displays and network entries are passed over",
       AuthorityFile()
           .add(kLocal, "elsewhere", "0", kCookie, "other-host")
           .add(kLocal, host, "1", kCookie, "other-display")
           .add(kInternet, QByteArray("\x7f\x00\x00\x01", 4), "0", kCookie, "network")
           .add(kLocal, host, "0", kCookie, "mine"),
       0, XAuthorization{kCookie, "mine"}},
      {"an entry for any host", AuthorityFile().add(kWild, "", "7", kCookie, "wild"), 7, XAuthorization{kCookie, "wild"}},
      {"an entry for any display", AuthorityFile().add(kLocal, host, "", kCookie, "any"), 3, XAuthorization{kCookie, "any"}},
      {"the first match decides",
       AuthorityFile().add(kLocal, host, "2", "XDM-AUTHORIZATION-1", "first").add(kLocal, host, "2", kCookie, "second"),
       2, XAuthorization{"XDM-AUTHORIZATION-1", "first"}},
      {"no entry for the display", AuthorityFile().add(kLocal, host, "1", kCookie, "one"), 10, std::nullopt},
      {"a file cut short inside its only entry", AuthorityFile().add(kLocal, host, "0", kCookie, "aaaa"), 0,
       std::nullopt, 2},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    // A fresh folder per case, since write uses the same file name each time.
    QTemporaryDir folder;
    EXPECT_EQ(platform::localAuthorization(item.file.write(folder, item.cutShortBy), item.display), item.expected);
  }
  // A file that does not exist gives the same answer as one without a matching entry.
  EXPECT_EQ(platform::localAuthorization(QStringLiteral("/nonexistent/Xauthority"), 0), std::nullopt);
}

}  // namespace
