// Running the built programs as a user would: on a pseudo-terminal, or with
// pipes for standard input and output.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

// A program running on a pseudo-terminal of its own, which is its
// controlling terminal and its standard input, output and error.
struct PtySession {
  pid_t pid = -1;       // the process we wait for
  pid_t job = -1;       // the program itself, to send signals to
  int master = -1;      // our end: what we write is typed, what we read was shown
  int slave = -1;       // kept open so the terminal's modes can be read after the end
  termios before = {};  // the terminal's modes before the program started
  std::string output;   // every byte the program sent to the terminal so far
  int status = -1;      // exit status once ended; 128 + n after death by signal n
};

// Starts program on a new pseudo-terminal, with TERM=xterm and the given
// extra environment entries ("NAME=value"; a NAME alone removes that variable). With asJob the
// program runs as a shell runs a job: in a process group of its own, the
// terminal's foreground, under a session leader that waits for it, so that
// it can be stopped and continued.
PtySession StartOnPty(const std::string& program, const std::vector<std::string>& environment = {},
                      bool asJob = false);

struct PtyOptions {
  std::vector<std::string> environment;  // extra entries, as above
  bool asJob = false;
  int columns = 80;  // the terminal's size
  int rows = 25;
  tcflag_t outputFlagsOff = 0;  // output modes cleared before the start (ONLCR: stty -onlcr)
};

// The same for a command line: the program and its arguments.
PtySession StartOnPty(const std::vector<std::string>& command, const PtyOptions& options);

// Waits until the terminal's modes equal those before the program started.
bool WaitForModesRestored(const PtySession& session, int timeoutMs = 2000);

// Reads what the program shows until output contains text; false on timeout.
bool WaitForOutput(PtySession& session, const std::string& text, int timeoutMs = 5000);

// Reads whatever the program shows within waitMs.
void ReadOutput(PtySession& session, int waitMs);

// Types bytes at the terminal.
void Type(PtySession& session, const std::string& bytes);

// Waits for the program to end, reading all it shows; false on timeout (the
// program is then killed).
bool WaitForExit(PtySession& session, int timeoutMs = 5000);

// True while the program runs; gives it timeoutMs to end first.
bool StillRunningAfter(PtySession& session, int timeoutMs);

// Waits until the process sleeps in a wait for input that has no deadline
// (a poll with no timeout): it has done all it can with what it was given.
// False on timeout, or where the system does not tell.
bool WaitForEndlessWait(pid_t pid, int timeoutMs = 5000);

// The terminal's modes now equal those before the program started.
bool ModesRestored(const PtySession& session);

void EndSession(PtySession& session);

struct PipedRun {
  std::string output;  // standard output
  std::string errors;  // standard error
  int status = -1;     // exit status; 128 + n after death by signal n; -1 on timeout
  long maxRssKb = 0;   // the program's peak resident memory
};

// The processor time a running process has used so far, in microseconds,
// as the scheduler counts it; -1 when it cannot be read.
long long CpuMicroseconds(pid_t pid);

// How the program's standard input and output are connected.
struct PipedOptions {
  std::vector<std::string> environment;  // extra "NAME=value" entries
  enum class In { pipe, closed, devNull, file } in = In::pipe;
  std::string inputFile;  // read from this file with In::file
  enum class Out { pipe, closedPipe, devFull } out = Out::pipe;
  // With a pipe for output: once the output holds this text, our end of the
  // pipe is closed, and only then is the input written.
  std::string closeOutputAt;
  // The input is written only once the output holds this text; with a
  // pipe for input it stays open, and empty, until then.
  std::string writeInputAt;
  int timeoutMs = 10000;
};

// Runs program with input written to its standard input, without a
// controlling terminal, as a script would.
PipedRun RunPiped(const std::string& program, const std::string& input,
                  const PipedOptions& options);
PipedRun RunPiped(const std::string& program, const std::string& input,
                  const std::vector<std::string>& environment = {});

// The environment entries that freeze the local time of day at hh:mm:ss.cc,
// or an empty list when the clock-freezing library is not installed.
std::vector<std::string> FrozenClock(const std::string& time);

// The real path of a file, as /proc/self/exe names it.
std::string RealPath(const std::string& path);

// The full path of a program found on PATH, or "" where it is not installed.
std::string OnPath(const std::string& name);

// The running test program's own folder: short and under /tmp, so that a
// socket's path fits in it however deep the build folder is, and shared
// with no other run. Made at the first call, removed with all it holds when
// the program ends.
const std::string& TestFolder();

// A program that links these helpers gets, for every program its tests
// start and all those start in turn, a session bus address that cannot be
// connected to, so that no library starts a bus of its own, and a mark of
// the run in the environment, by which whatever is left running when the
// tests end is found: the run then fails, naming those processes, and they
// are killed.

