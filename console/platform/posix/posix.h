// What the terminal and the window take alike from a POSIX system, beside
// the services every system provides (system.h): the signals that reach the
// console and the standard descriptors. posix.cpp holds what every POSIX
// system has; the few that differ from one system to the next (marked
// below, with ExecutablePath) come from that system's folder, linux/.
#pragma once

#include <cstddef>

#include "console/platform/platform.h"
#include "console/platform/system.h"

// Installs handler for signalNumber; with once set, the default action is
// back as soon as it has run.
void SetSignalHandler(int signalNumber, void (*handler)(int), bool once = false);

// Installs handler for signalNumber as SetSignalHandler does, unless the
// signal is ignored: whoever started the program (nohup, a script that runs
// it in the background) meant a signal it ignores to stay ignored. False
// when it stays so.
bool CatchSignal(int signalNumber, void (*handler)(int), bool once = false);

// Catches, once, every signal whose default action ends the process (the
// quit key, a crash, the timers, the user's signals, a file grown past its
// limit, and the system's own beyond those), except those that are ignored.
void CatchFatalSignals(void (*handler)(int));

// Of the system's own: the signals it has beyond POSIX's whose default
// action ends the process (on Linux the power failure, the coprocessor's
// stack and the real-time signals), at most capacity of them into signals;
// how many.
std::size_t SystemFatalSignals(int* signals, std::size_t capacity);

// Routes the console's signals through a self-pipe that the waits watch:
// SIGINT (Ctrl+Break sent from outside), SIGHUP and SIGTERM (the console
// closing); each stays ignored where it was. SIGPIPE is ignored, so a dead reader is a failed write. False
// when the pipe cannot be had. With interrupting set they also end the
// blocking call they come in (EINTR), a write included.
bool RouteSignalsToPipe(bool interrupting = false);

// Wakes a wait on the self-pipe with no signal for the console: something
// a handler noted is to be looked at. Async-signal-safe.
void WakeWaits();

// The self-pipe's end that a wait polls.
int SignalPipe();

// Whether a signal came since the last TakeSignals: a look that need not
// wait can skip the pipe when none did.
bool SignalsNoted();

// Whether an interrupt, a hang-up or a termination came since the last
// TakeSignals. Async-signal-safe.
bool EndNoted();

// Of the system's own: the time of the system's monotonic clock in
// milliseconds, whatever clock the program's time of day comes from.
// Async-signal-safe.
long long MonotonicMs();

// Waits until fd takes a write, until deadlineMs (MonotonicMs; none when
// negative), or until an interrupt, a hang-up or a termination is noted, which
// ends the wait at once. True when fd is ready. Async-signal-safe.
bool WaitToWrite(int fd, long long deadlineMs);

// The signals noted since the last look: an interrupt is the break key; a
// hang-up or a termination request is the user closing the console.
void TakeSignals(ConsoleEvents& events);

// Gives each closed standard descriptor /dev/null, so that nothing opened
// later takes its number. outputClosed tells whether standard output was
// closed. False when that fails.
bool OccupyClosedDescriptors(bool& outputClosed);
