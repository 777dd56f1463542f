// Preloaded into a test program, it stands in for the C library's
// pidfd_open as a system without process descriptors answers (an older
// kernel, or a container whose seccomp filter lacks the call).
#include <cerrno>

#include <sys/types.h>

extern "C" int pidfd_open(pid_t, unsigned int) noexcept {
  errno = ENOSYS;
  return -1;
}
