// What the POSIX platforms take from Linux itself: the executable's path
// from /proc, the clock that no faked time of day reaches, and the signals
// that only Linux has. A port to another POSIX system writes these three.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

#include "console/platform/posix/posix.h"

std::size_t ExecutablePath(char* buffer, std::size_t capacity) {
  ssize_t n = readlink("/proc/self/exe", buffer, capacity);
  // A path that fills the whole buffer may have been cut.
  return n > 0 && static_cast<std::size_t>(n) < capacity ? static_cast<std::size_t>(n) : 0;
}

long long MonotonicMs() {
  // Straight from the system: a library that fakes the clock for a run's
  // time of day must not stop the program's own timeouts.
  timespec now = {};
  syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

std::size_t SystemFatalSignals(int* signals, std::size_t capacity) {
  std::size_t count = 0;
  auto add = [&](int s) {
    if (count < capacity) signals[count++] = s;
  };
  add(SIGPWR);
  add(SIGSTKFLT);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) add(s);
  return count;
}
