#include "console/platform/posix/posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <initializer_list>

namespace {

int signalRead = -1;   // the self-pipe: the handler writes a signal's number,
int signalWrite = -1;  //   the waits read it
volatile sig_atomic_t signalsNoted = 0;  // a signal came since the last look at the pipe
volatile sig_atomic_t endsNoted = 0;     // an interrupt, a hang-up or a termination among them
volatile sig_atomic_t wakePending = 0;   // a wake is in the pipe, not yet taken

// Only notes the signal; the wait loop acts on it. Async-signal-safe.
void NoteSignal(int signalNumber) {
  int savedErrno = errno;
  unsigned char byte = static_cast<unsigned char>(signalNumber);
  signalsNoted = 1;
  endsNoted = 1;
  [[maybe_unused]] ssize_t n = write(signalWrite, &byte, 1);
  errno = savedErrno;
}

bool interruptCalls = false;  // the console's signals end a blocked call with EINTR

}  // namespace

void SetSignalHandler(int signalNumber, void (*handler)(int), bool once) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = once ? SA_RESETHAND : SA_RESTART;
  sigaction(signalNumber, &action, nullptr);
}

bool IgnoredAtStart(int signalNumber) {
  struct sigaction action = {};
  return sigaction(signalNumber, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

bool CatchSignal(int signalNumber, void (*handler)(int), bool once) {
  if (IgnoredAtStart(signalNumber)) return false;
  SetSignalHandler(signalNumber, handler, once);
  return true;
}

void CatchFatalSignals(void (*handler)(int)) {
  for (int s : {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGUSR1, SIGUSR2,
                SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO}) {
    CatchSignal(s, handler, true);
  }
  int own[64];
  std::size_t count = SystemFatalSignals(own, sizeof own / sizeof own[0]);
  for (std::size_t i = 0; i < count; ++i) CatchSignal(own[i], handler, true);
}

namespace {

// The console's signals, noted without restarting the call they interrupt.
void CatchConsoleSignal(int signalNumber) {
  if (IgnoredAtStart(signalNumber)) return;
  struct sigaction action = {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = interruptCalls ? 0 : SA_RESTART;
  sigaction(signalNumber, &action, nullptr);
}

}  // namespace

bool RouteSignalsToPipe(bool interrupting) {
  interruptCalls = interrupting;
  int ends[2];
  if (pipe(ends) != 0) return false;
  for (int end : ends) {
    fcntl(end, F_SETFD, FD_CLOEXEC);
    fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
  }
  signalRead = ends[0];
  signalWrite = ends[1];
  SetSignalHandler(SIGPIPE, SIG_IGN);
  for (int s : {SIGINT, SIGHUP, SIGTERM}) CatchConsoleSignal(s);
  return true;
}

void WakeWaits() {
  // One wake is enough until the waits have looked: a flood of signals
  // writes no flood of bytes.
  if (wakePending != 0) return;
  int savedErrno = errno;
  unsigned char byte = 0;
  wakePending = 1;
  signalsNoted = 1;
  [[maybe_unused]] ssize_t n = write(signalWrite, &byte, 1);
  errno = savedErrno;
}

int SignalPipe() { return signalRead; }

bool SignalsNoted() { return signalsNoted != 0; }

bool EndNoted() { return endsNoted != 0; }

bool WaitToWrite(int fd, long long deadlineMs) {
  sigset_t ends, before;
  sigemptyset(&ends);
  for (int s : {SIGINT, SIGHUP, SIGTERM}) sigaddset(&ends, s);
  for (;;) {
    // Blocked from the look at the flag until the wait, so that none comes
    // unseen in between; the wait takes them.
    sigprocmask(SIG_BLOCK, &ends, &before);
    if (endsNoted != 0) {
      sigprocmask(SIG_SETMASK, &before, nullptr);
      return false;
    }
    timespec left = {};
    if (deadlineMs >= 0) {
      long long ms = deadlineMs - MonotonicMs();
      if (ms <= 0) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        return false;
      }
      left.tv_sec = static_cast<time_t>(ms / 1000);
      left.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    }
    pollfd out = {fd, POLLOUT, 0};
    sigset_t during = before;
    for (int s : {SIGINT, SIGHUP, SIGTERM}) sigdelset(&during, s);
    int ready = ppoll(&out, 1, deadlineMs >= 0 ? &left : nullptr, &during);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

void TakeSignals(ConsoleEvents& events) {
  // Cleared first: a signal that comes while the pipe is read leaves the
  // flag set for the next look.
  signalsNoted = 0;
  endsNoted = 0;
  unsigned char noted[16];
  ssize_t n;
  while ((n = read(signalRead, noted, sizeof noted)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      if (noted[i] == SIGINT) {
        events.breakKey = true;
      } else if (noted[i] == SIGHUP || noted[i] == SIGTERM) {
        events.closed = true;
      }
    }
  }
  // After the pipe is empty: a wake written meanwhile was read with it, and
  // the next one writes again.
  wakePending = 0;
}

bool OccupyClosedDescriptors(bool& outputClosed) {
  outputClosed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (open("/dev/null", O_RDWR) != fd) return false;
    if (fd == STDOUT_FILENO) outputClosed = true;
  }
  return true;
}

ClockReading LocalTime() {
  timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local = {};
  localtime_r(&now.tv_sec, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10000000)};
}
