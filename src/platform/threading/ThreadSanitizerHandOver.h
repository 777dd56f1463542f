#pragma once

// Marks for ThreadSanitizer where work passes between threads through a
// library that is not built with it, such as Qt's event queue: the tool
// cannot see that library's locks, so without the marks every value handed
// over looks like a race. Outside sanitizer builds these do nothing.

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
// Part of the sanitizer's interface, though its header does not declare them.
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace platform::tsan {

// Everything this thread wrote before is visible to a thread that later calls
// takeOver with the same address.
inline void handOver([[maybe_unused]] void* address) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(address);
#endif
}

inline void takeOver([[maybe_unused]] void* address) {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(address);
#endif
}

// While it lives, this thread's reads and writes are not recorded: for the
// library's own bookkeeping of the hand-over, which the library orders itself.
class UnrecordedScope {
 public:
  UnrecordedScope() {
#if defined(__SANITIZE_THREAD__)
    __tsan_ignore_thread_begin();
#endif
  }
  ~UnrecordedScope() {
#if defined(__SANITIZE_THREAD__)
    __tsan_ignore_thread_end();
#endif
  }
  UnrecordedScope(const UnrecordedScope&) = delete;
  UnrecordedScope& operator=(const UnrecordedScope&) = delete;
};

}  // namespace platform::tsan
