// Starts a program on the X display named by DISPLAY, several times, and
// reports for each run how long it took until its first top-level window was
// mapped and until that window's content was first drawn, and its resident
// memory once it has settled. No polling of the program: the map is an X
// event; the first frame is the first change of the window's pixels after the
// map, sampled every millisecond.
//
//   startup_probe <runs> <settle-ms> <program> [arguments...]
//
// Prints one line per run and a closing line with the medians:
//   run 1: map 84.1 ms, frame 96.3 ms, cpu 70.2 ms, rss 31.2 MB, pss 18.0 MB
//   median: map 84.1 ms, frame 96.3 ms, cpu 70.2 ms, rss 31.2 MB, pss 18.0 MB
// "cpu" is the CPU time the program had used by its first frame: unlike the
// wall-clock times it hardly depends on what else the machine is doing.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Run {
  double mapMs = -1;
  double frameMs = -1;
  double cpuMs = -1;  // CPU time the program had used by its first frame
  double rssMB = -1;
  double pssMB = -1;
};

// The value of a "Key:   1234 kB" line of a /proc file, in MB.
double kilobyteField(const std::string& path, const std::string& key) {
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + key.size()) / 1024.0;
  }
  return -1;
}

// CPU time of all threads of a process so far, from the scheduler's own
// nanosecond counts (the tick counts of /proc/<pid>/stat are too coarse).
double cpuMilliseconds(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  double total = 0;
  for (const auto& task : std::filesystem::directory_iterator(tasks, std::filesystem::directory_options::skip_permission_denied)) {
    std::ifstream file(task.path() / "schedstat");
    unsigned long long nanoseconds = 0;
    if (file >> nanoseconds) total += static_cast<double>(nanoseconds) / 1e6;
  }
  return total;
}

std::optional<pid_t> windowPid(Display* display, Window window) {
  static const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::optional<pid_t> pid;
  if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining,
                         &data) == Success &&
      data != nullptr && format == 32 && count == 1) {
    pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data != nullptr) XFree(data);
  return pid;
}

// A checksum of a patch in the middle of the window's left half, where both
// a sidebar and a form draw something.
std::optional<unsigned long> patchChecksum(Display* display, Window window) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return std::nullopt;
  const int side = 24;
  const int x = std::max(0, attributes.width / 4 - side / 2);
  const int y = std::max(0, attributes.height / 2 - side / 2);
  XImage* image = XGetImage(display, window, x, y, side, side, AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  unsigned long sum = 0;
  for (int row = 0; row < side; ++row) {
    for (int column = 0; column < side; ++column) sum = sum * 31 + XGetPixel(image, column, row);
  }
  XDestroyImage(image);
  return sum;
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

Run measureOnce(Display* display, char** command, int settleMs) {
  Run run;
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, True);

  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(command[0], command);
    _exit(127);
  }
  if (child < 0) return run;

  std::optional<Window> window;
  std::optional<unsigned long> initial;
  const Clock::time_point deadline = start + std::chrono::seconds(20);
  while (Clock::now() < deadline && run.frameMs < 0) {
    while (!window && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != MapNotify || event.xmap.event != root) continue;
      if (windowPid(display, event.xmap.window) != child) continue;
      run.mapMs = millisecondsBetween(start, Clock::now());
      window = event.xmap.window;
      initial = patchChecksum(display, *window);
    }
    if (window) {
      const auto now = patchChecksum(display, *window);
      if (now && now != initial) {
        run.frameMs = millisecondsBetween(start, Clock::now());
        run.cpuMs = cpuMilliseconds(child);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
      poll(&descriptor, 1, 5);
    }
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return run;  // ended before it showed
  }

  std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
  run.rssMB = kilobyteField("/proc/" + std::to_string(child) + "/status", "VmRSS:");
  run.pssMB = kilobyteField("/proc/" + std::to_string(child) + "/smaps_rollup", "Pss:");

  kill(child, SIGTERM);
  for (int waited = 0; waited < 200; ++waited) {
    if (waitpid(child, nullptr, WNOHANG) == child) return run;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return run;
}

double median(std::vector<double> values) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double value) { return value < 0; }), values.end());
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void print(const char* label, const Run& run) {
  std::printf("%s: map %.1f ms, frame %.1f ms, cpu %.1f ms, rss %.1f MB, pss %.1f MB\n", label, run.mapMs,
              run.frameMs, run.cpuMs, run.rssMB, run.pssMB);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <runs> <settle-ms> <program> [arguments...]\n", argv[0]);
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  const int settleMs = std::max(0, std::atoi(argv[2]));
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "startup_probe: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(ignoreErrors);  // a window may go away while it is being read

  std::vector<Run> results;
  for (int index = 1; index <= runs; ++index) {
    results.push_back(measureOnce(display, argv + 3, settleMs));
    print(("run " + std::to_string(index)).c_str(), results.back());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  Run middle;
  auto column = [&](double Run::*field) {
    std::vector<double> values;
    for (const Run& run : results) values.push_back(run.*field);
    return median(values);
  };
  middle.mapMs = column(&Run::mapMs);
  middle.frameMs = column(&Run::frameMs);
  middle.cpuMs = column(&Run::cpuMs);
  middle.rssMB = column(&Run::rssMB);
  middle.pssMB = column(&Run::pssMB);
  print("median", middle);
  XCloseDisplay(display);
  return middle.frameMs < 0 ? 1 : 0;
}
