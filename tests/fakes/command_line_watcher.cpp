// Reads the command line of every process in /proc, over and over as fast as
// it can, the way any local user may: started as another user (tests run it
// through setpriv as nobody), it prints each command line it has not yet
// printed for that process, one a line, and stops once its standard input closes.
//
// Output: first "uid <n>" (the user it reads as), then one line per command
// line seen: its arguments joined by the unit separator 0x1f, with a line feed
// inside an argument written as 0x1e.
#include <cstdio>
#include <set>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

bool inputClosed() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (::poll(&input, 1, 0) <= 0) return false;
  char byte = 0;
  // Anything readable is either data (ignored) or the end of the input.
  return (input.revents & (POLLHUP | POLLERR)) != 0 || ::read(STDIN_FILENO, &byte, 1) <= 0;
}

std::string commandLine(const char* pid) {
  const std::string path = std::string("/proc/") + pid + "/cmdline";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  ::close(fd);
  return text;
}

std::string printable(std::string text) {
  while (!text.empty() && text.back() == '\0') text.pop_back();
  for (char& c : text) {
    if (c == '\0') c = '\x1f';
    if (c == '\n') c = '\x1e';
  }
  return text;
}

bool isProcessEntry(const char* name) {
  if (*name == '\0') return false;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  return true;
}

}  // namespace

int main() {
  std::printf("uid %u\n", static_cast<unsigned>(::getuid()));
  std::fflush(stdout);
  std::set<std::string> printed;
  for (unsigned round = 0;; ++round) {
    // Looking at the input costs a system call; the processes come first.
    if (round % 16 == 0 && inputClosed()) break;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return 1;
    while (const dirent* entry = ::readdir(proc)) {
      if (!isProcessEntry(entry->d_name)) continue;
      std::string line = printable(commandLine(entry->d_name));
      if (line.empty() || !printed.insert(std::string(entry->d_name) + '\0' + line).second) continue;
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
    }
    ::closedir(proc);
  }
  return 0;
}
