// Linked into the test programs of ThreadSanitizer builds only.
//
// Qt starts child processes with clone(CLONE_VM | CLONE_VFORK): until it
// execs, the child runs inside the parent's memory and on the calling
// thread's thread-local state, which is where ThreadSanitizer keeps that
// thread's clocks and held locks. Every call the child makes through the
// sanitizer's wrappers (close, dup2, write, _exit after a failed exec) then
// rewrites the parent thread's records, and later reports are nonsense:
// locks that are held look free, a recursive lock looks taken twice. The
// sanitizer follows fork() correctly, so here such a clone becomes a fork,
// with the process descriptor that CLONE_PIDFD would have returned.
#include <dlfcn.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

namespace {

using CloneFunction = int (*)(int (*)(void*), void*, int, void*, ...);

int forkedInstead(int (*child)(void*), int flags, void* argument, int* parentTid) {
  const pid_t pid = fork();
  if (pid == 0) _exit(child(argument));
  if (pid < 0) return -1;
  if ((flags & CLONE_PIDFD) != 0) {
    const long descriptor = syscall(SYS_pidfd_open, pid, 0);
    if (descriptor < 0) return -1;
    *parentTid = static_cast<int>(descriptor);
  }
  return pid;
}

}  // namespace

extern "C" int clone(int (*child)(void*), void* stack, int flags, void* argument, ...) {
  va_list more;
  va_start(more, argument);
  int* parentTid = va_arg(more, int*);
  void* tls = va_arg(more, void*);
  int* childTid = va_arg(more, int*);
  va_end(more);

  constexpr int kVforkLike = CLONE_VM | CLONE_VFORK;
  if ((flags & kVforkLike) == kVforkLike && (flags & CLONE_THREAD) == 0)
    return forkedInstead(child, flags, argument, parentTid);

  static const auto original = reinterpret_cast<CloneFunction>(dlsym(RTLD_NEXT, "clone"));
  if (original == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return original(child, stack, flags, argument, parentTid, tls, childTid);
}
