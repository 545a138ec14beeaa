#include "console/platform/terminal/modes.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "console/platform/posix/posix.h"

namespace {

struct TerminalModes {
  bool taken;            // the terminal runs in our modes, which must be given back
  termios user;          // the modes the user had
  termios ours;          // the modes we run with
  void (*giveBack)();    // gives the terminal back before a fatal signal ends the program
  void (*leave)();       // before a stop: what the terminal shows of the program goes
  void (*comeBack)();    // after the continue: and comes back
  volatile sig_atomic_t resized;    // the terminal's width may have changed
  volatile sig_atomic_t continued;  // back from a suspension: end the row, show the cursor line again
};

TerminalModes modes;

// Sets the terminal's modes, again after an interruption. Our modes differ
// from the user's in input modes only, so nothing waits for the output to
// drain. Async-signal-safe.
void SetModes(const termios& wanted) {
  while (tcsetattr(STDIN_FILENO, TCSANOW, &wanted) != 0 && errno == EINTR) {
  }
}

// A crash or a quit: the terminal is given back, then the signal does what
// it would have done.
void FatalSignal(int signalNumber) {
  if (modes.giveBack != nullptr) modes.giveBack();
  SetSignalHandler(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// Suspended (by the suspend key or from outside): the user's modes and
// title while stopped, ours again after. Ending the row and showing the
// cursor line again is the next poll's work, since the drawing may be
// half-way through moving the rows.
void StopSignal(int signalNumber) {
  int savedErrno = errno;
  bool raw = modes.taken;
  if (modes.leave != nullptr) modes.leave();
  if (raw) SetModes(modes.user);
  SetSignalHandler(signalNumber, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signalNumber);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signalNumber);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  SetSignalHandler(signalNumber, StopSignal);
  if (raw && modes.taken) SetModes(modes.ours);
  if (modes.comeBack != nullptr) modes.comeBack();
  errno = savedErrno;
}

// Continued, after a stop of either kind (the suspend key, SIGSTOP): our
// modes again, and the cursor line shown again at the next poll. A stop
// that never happened (SIGTSTP where no job control runs, which the system
// discards) brings no continue, so nothing is drawn twice.
void ContinueSignal(int) {
  int savedErrno = errno;
  termios now = {};
  // Set only where they are not ours already: a flood of continues costs
  // little.
  if (modes.taken && (tcgetattr(STDIN_FILENO, &now) != 0 || now.c_lflag != modes.ours.c_lflag ||
                      now.c_iflag != modes.ours.c_iflag)) {
    SetModes(modes.ours);
  }
  modes.continued = 1;
  WakeWaits();
  errno = savedErrno;
}

void ResizeSignal(int) {
  modes.resized = 1;
  WakeWaits();
}

}  // namespace

bool WaitForTheForeground() {
  for (;;) {
    pid_t foreground = tcgetpgrp(STDIN_FILENO);
    if (foreground < 0 || foreground == getpgrp()) return true;
    if (EndNoted()) return false;
    // Waiting for output to drain changes nothing, but from the background
    // it is a use of the terminal, which stops the process group until a
    // continue and is then tried again; where the terminal allows it from
    // the background it simply succeeds. An end that comes meanwhile
    // interrupts it.
    if (tcdrain(STDIN_FILENO) == 0) return true;
    if (errno != EINTR) return true;
  }
}

// Output processing stays as the user has it, so that another writer's LF
// (a program our output is piped to) still starts a new line. TCSANOW keeps
// what was typed ahead.
bool TakeInputModes() {
  if (tcgetattr(STDIN_FILENO, &modes.user) != 0) return false;
  termios raw = modes.user;
  raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
  raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  modes.ours = raw;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
  modes.taken = true;
  return true;
}

bool InputModesTaken() { return modes.taken; }

void GiveBackInputModes() {
  if (!modes.taken) return;
  modes.taken = false;
  tcflush(STDIN_FILENO, TCIFLUSH);
  SetModes(modes.user);
}

int UserSuspendKey() {
  cc_t suspend = modes.user.c_cc[VSUSP];
  return !modes.taken || suspend == _POSIX_VDISABLE ? -1 : suspend;
}

bool UserEchoWasOff() { return modes.taken && (modes.user.c_lflag & ECHO) == 0; }

bool CatchTerminalSignals(void (*giveBack)(), void (*leave)(), void (*comeBack)()) {
  modes.giveBack = giveBack;
  modes.leave = leave;
  modes.comeBack = comeBack;
  CatchFatalSignals(FatalSignal);
  bool suspendCaught = CatchSignal(SIGTSTP, StopSignal);
  SetSignalHandler(SIGCONT, ContinueSignal);
  SetSignalHandler(SIGWINCH, ResizeSignal);
  return suspendCaught;
}

bool TakeContinued() {
  if (modes.continued == 0) return false;
  modes.continued = 0;
  return true;
}

bool TakeResized() {
  if (modes.resized == 0) return false;
  modes.resized = 0;
  return true;
}
