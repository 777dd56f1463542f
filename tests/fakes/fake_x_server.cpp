// Stands in for an X server where tests need one that holds a display's
// names without drawing anything: started as
//   fake_x_server :N [-auth FILE] --sockets FOLDER --locks FOLDER
//                 [--only abstract|file|lock] [--record FILE] [other X server options]
// it writes the lock file FOLDER/.XN-lock with its process id, as X servers
// do, listens on the abstract name "@SOCKETS/XN" and on the socket file
// SOCKETS/XN, and closes every connection it accepts. --only holds just one
// of the three names. With --record, each connection appends a line to FILE:
// "connection" and, in hex, what the client sent first (an X client's setup
// request carries its cookie). SIGTERM ends it; it removes its socket file
// and lock file on the way out.
#include <cerrno>
#include <cstddef>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

// Caught before anything is claimed: a stop that comes between the claim and
// the main loop (a test may end a server the moment it reads "ready") must
// still take the lock and socket file away, not end the process by default.
void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = &requestStop;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

int listenOn(const std::string& name, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.size() + 1 >= sizeof(address.sun_path)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  std::memcpy(address.sun_path + (abstract ? 1 : 0), name.data(), name.size());
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 1 : 0));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(fd, 16) != 0) {
    std::fprintf(stderr, "fake_x_server: cannot listen on %s%s: %s\n", abstract ? "@" : "", name.c_str(),
                 std::strerror(errno));
    ::close(fd);
    return -1;
  }
  return fd;
}

// Appends "connection <hex of the first bytes the client sent>" to the file.
void recordConnection(int client, const std::string& file) {
  std::string sent;
  pollfd readable{client, POLLIN, 0};
  unsigned char buffer[512];
  if (::poll(&readable, 1, 1000) > 0) {
    const ssize_t count = ::read(client, buffer, sizeof buffer);
    for (ssize_t index = 0; index < count; ++index) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", buffer[index]);
      sent += hex;
    }
  }
  if (FILE* log = std::fopen(file.c_str(), "a")) {
    std::fprintf(log, "connection %s\n", sent.c_str());
    std::fclose(log);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  catchStopSignals();
  std::string display;
  std::string sockets;
  std::string locks;
  std::string only;
  std::string record;
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    if (argument == "--sockets" && index + 1 < argc) {
      sockets = argv[++index];
    } else if (argument == "--locks" && index + 1 < argc) {
      locks = argv[++index];
    } else if (argument == "--only" && index + 1 < argc) {
      only = argv[++index];
    } else if (argument == "--record" && index + 1 < argc) {
      record = argv[++index];
    } else if (display.empty() && argument.size() > 1 && argument[0] == ':') {
      display = argument.substr(1);
    }
  }
  if (display.empty() || sockets.empty() || locks.empty()) {
    std::fprintf(stderr, "usage: fake_x_server :N --sockets FOLDER --locks FOLDER\n");
    return 2;
  }

  const bool holdsLock = only.empty() || only == "lock";
  const bool holdsAbstract = only.empty() || only == "abstract";
  const bool holdsFile = only.empty() || only == "file";

  const std::string lockFile = locks + "/.X" + display + "-lock";
  if (holdsLock) {
    const int lock = ::open(lockFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (lock < 0) {
      std::fprintf(stderr, "fake_x_server: display :%s is locked\n", display.c_str());
      return 1;
    }
    char pid[16];
    const int written = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
    const bool recorded = ::write(lock, pid, static_cast<size_t>(written)) == written;
    ::close(lock);
    if (!recorded) return 1;
  }

  const std::string socketFile = sockets + "/X" + display;
  const int abstractSocket = holdsAbstract ? listenOn(socketFile, true) : -1;
  const int fileSocket = holdsFile ? listenOn(socketFile, false) : -1;
  if ((holdsAbstract && abstractSocket < 0) || (holdsFile && fileSocket < 0)) {
    if (holdsLock) ::unlink(lockFile.c_str());
    return 1;
  }
  // Tells whoever waits for it that the names are held.
  std::printf("ready\n");
  std::fflush(stdout);

  while (!stopRequested) {
    pollfd listeners[] = {{abstractSocket, POLLIN, 0}, {fileSocket, POLLIN, 0}};
    if (::poll(listeners, 2, 100) <= 0) continue;
    for (const pollfd& listener : listeners) {
      if (listener.fd < 0 || (listener.revents & POLLIN) == 0) continue;
      const int client = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      if (!record.empty()) recordConnection(client, record);
      ::close(client);
    }
  }
  if (holdsFile) ::unlink(socketFile.c_str());
  if (holdsLock) ::unlink(lockFile.c_str());
  return 0;
}
