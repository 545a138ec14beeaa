#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using Clock = std::chrono::steady_clock;

int ElapsedMs(Clock::time_point start) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

int StatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

// Reads what is there within waitMs; false when the other end is gone.
bool ReadSome(int fd, std::string& into, int waitMs) {
  pollfd in = {fd, POLLIN, 0};
  if (poll(&in, 1, waitMs) <= 0) return true;
  char buffer[4096];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  into.append(buffer, static_cast<std::size_t>(n));
  return true;
}

// Reads until nothing more arrives for a moment: what a program showed
// last may still be on its way when it has ended.
void Drain(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    pollfd in = {fd, POLLIN, 0};
    if (poll(&in, 1, 20) <= 0) return;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    into.append(buffer, static_cast<std::size_t>(n));
  }
}

// Runs the command with the extra environment entries. A display is not
// passed on: these runs use the terminal or pipes, never a window.
[[noreturn]] void Exec(const std::vector<std::string>& command,
                       const std::vector<std::string>& environment) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // An editor that runs the tests says so to the programs, which then end
  // without the hold the tests expect of a terminal.
  unsetenv("INSIDE_EMACS");
  for (const std::string& entry : environment) putenv(strdup(entry.c_str()));
  signal(SIGPIPE, SIG_DFL);
  std::vector<char*> arguments;
  for (const std::string& argument : command) arguments.push_back(strdup(argument.c_str()));
  arguments.push_back(nullptr);
  execv(arguments[0], arguments.data());
  _exit(127);
}

[[noreturn]] void Exec(const std::string& program, const std::vector<std::string>& environment) {
  Exec(std::vector<std::string>{program}, environment);
}

bool Reap(PtySession& session, int waitMs) {
  auto start = Clock::now();
  for (;;) {
    int waitStatus = 0;
    if (waitpid(session.pid, &waitStatus, WNOHANG) == session.pid) {
      session.status = StatusOf(waitStatus);
      session.pid = -1;
      Drain(session.master, session.output);
      return true;
    }
    if (ElapsedMs(start) > waitMs) return false;
    ReadSome(session.master, session.output, 10);
  }
}

}  // namespace

PtySession StartOnPty(const std::string& program, const std::vector<std::string>& environment,
                      bool asJob) {
  PtyOptions options;
  options.environment = environment;
  options.asJob = asJob;
  return StartOnPty(std::vector<std::string>{program}, options);
}

PtySession StartOnPty(const std::vector<std::string>& command, const PtyOptions& options) {
  const std::vector<std::string>& environment = options.environment;
  bool asJob = options.asJob;
  PtySession session;
  winsize size = {static_cast<unsigned short>(options.rows),
                  static_cast<unsigned short>(options.columns), 0, 0};
  if (openpty(&session.master, &session.slave, nullptr, nullptr, &size) != 0) return session;
  if (options.outputFlagsOff != 0) {
    termios modes = {};
    tcgetattr(session.slave, &modes);
    modes.c_oflag &= ~options.outputFlagsOff;
    tcsetattr(session.slave, TCSANOW, &modes);
  }
  tcgetattr(session.slave, &session.before);
  int report[2];
  if (pipe(report) != 0) return session;
  pid_t pid = fork();
  if (pid == 0) {
    close(session.master);
    close(report[0]);
    int slave = dup(session.slave);
    close(session.slave);
    login_tty(slave);
    // A terminal that takes the usual sequences, whatever the tests run under;
    // the extra entries may name another.
    setenv("TERM", "xterm", 1);
    if (!asJob) {
      close(report[1]);
      Exec(command, environment);
    }
    // The session leader, as a shell: the job gets a process group of its
    // own and the terminal; the leader waits for it and ends as it ended.
    pid_t job = fork();
    if (job == 0) {
      // The job takes the terminal itself as well, as a shell's child does,
      // so that it never starts in the background, whichever of the two
      // runs first.
      setpgid(0, 0);
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(0, getpid());
      signal(SIGTTOU, SIG_DFL);
      close(report[1]);
      Exec(command, environment);
    }
    setpgid(job, job);
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(0, job);
    [[maybe_unused]] ssize_t n = write(report[1], &job, sizeof job);
    close(report[1]);
    int waitStatus = 0;
    while (waitpid(job, &waitStatus, 0) != job) {
    }
    _exit(WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus));
  }
  close(report[1]);
  session.pid = pid;
  if (asJob) {
    pid_t job = -1;
    if (read(report[0], &job, sizeof job) == sizeof job) session.job = job;
  } else {
    session.job = pid;
  }
  close(report[0]);
  return session;
}

bool WaitForOutput(PtySession& session, const std::string& text, int timeoutMs) {
  auto start = Clock::now();
  while (session.output.find(text) == std::string::npos) {
    if (ElapsedMs(start) > timeoutMs) return false;
    if (!ReadSome(session.master, session.output, 20)) return false;
  }
  return true;
}

void ReadOutput(PtySession& session, int waitMs) {
  auto start = Clock::now();
  while (ElapsedMs(start) < waitMs && ReadSome(session.master, session.output, 10)) {
  }
}

void Type(PtySession& session, const std::string& bytes) {
  [[maybe_unused]] ssize_t n = write(session.master, bytes.data(), bytes.size());
}

bool WaitForExit(PtySession& session, int timeoutMs) {
  if (session.pid < 0) return true;
  if (Reap(session, timeoutMs)) return true;
  kill(session.pid, SIGKILL);
  Reap(session, 1000);
  return false;
}

bool StillRunningAfter(PtySession& session, int timeoutMs) {
  return session.pid >= 0 && !Reap(session, timeoutMs);
}

bool WaitForModesRestored(const PtySession& session, int timeoutMs) {
  auto start = Clock::now();
  while (!ModesRestored(session)) {
    if (ElapsedMs(start) > timeoutMs) return false;
    usleep(10000);
  }
  return true;
}

namespace {

// The system call the process sleeps in, from the kernel's report: its
// number and its first four arguments. False while it runs, or where the
// report cannot be read.
bool SleepingCall(pid_t pid, long& number, unsigned long long (&arguments)[4]) {
  std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/syscall").c_str(), "r");
  if (file == nullptr) return false;
  int read = std::fscanf(file, "%ld %llx %llx %llx %llx", &number, &arguments[0], &arguments[1],
                         &arguments[2], &arguments[3]);
  std::fclose(file);
  return read == 5;
}

}  // namespace

bool WaitForEndlessWait(pid_t pid, int timeoutMs) {
  constexpr long kPoll = 7, kPpoll = 271;  // x86-64
  auto start = Clock::now();
  for (;;) {
    long number = -1;
    unsigned long long arguments[4] = {};
    if (SleepingCall(pid, number, arguments)) {
      // poll's timeout is an int, -1 for none; ppoll's a pointer, null for none.
      if (number == kPoll && (arguments[2] & 0xffffffffu) == 0xffffffffu) return true;
      if (number == kPpoll && arguments[2] == 0) return true;
    }
    if (ElapsedMs(start) > timeoutMs) return false;
    usleep(5000);
  }
}

bool ModesRestored(const PtySession& session) {
  termios after = {};
  tcgetattr(session.slave, &after);
  return after.c_iflag == session.before.c_iflag && after.c_oflag == session.before.c_oflag &&
         after.c_cflag == session.before.c_cflag && after.c_lflag == session.before.c_lflag &&
         std::memcmp(after.c_cc, session.before.c_cc, sizeof after.c_cc) == 0;
}

void EndSession(PtySession& session) {
  if (session.pid > 0) {
    if (session.job > 0) kill(session.job, SIGKILL);
    kill(session.pid, SIGKILL);
    int waitStatus = 0;
    waitpid(session.pid, &waitStatus, 0);
    session.pid = -1;
  }
  if (session.master >= 0) close(session.master);
  if (session.slave >= 0) close(session.slave);
  session.master = session.slave = -1;
}

PipedRun RunPiped(const std::string& program, const std::string& input,
                  const std::vector<std::string>& environment) {
  PipedOptions options;
  options.environment = environment;
  return RunPiped(program, input, options);
}

PipedRun RunPiped(const std::string& program, const std::string& input,
                  const PipedOptions& options) {
  using In = PipedOptions::In;
  using Out = PipedOptions::Out;
  PipedRun run;
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return run;
  if (options.out == Out::closedPipe) {
    close(out[0]);
    out[0] = -1;
  }
  pid_t pid = fork();
  if (pid == 0) {
    if (options.in == In::pipe) dup2(in[0], 0);
    if (options.in == In::devNull) dup2(open("/dev/null", O_RDONLY), 0);
    if (options.in == In::file) dup2(open(options.inputFile.c_str(), O_RDONLY), 0);
    if (options.in == In::closed) close(0);
    if (options.out == Out::devFull) {
      dup2(open("/dev/full", O_WRONLY), 1);
    } else {
      dup2(out[1], 1);
    }
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
      if (fd > 2) close(fd);
    }
    setsid();  // no controlling terminal, as from a script
    Exec(program, options.environment);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);
  // Input is written as the program takes it, so a large input cannot block us.
  std::size_t written = 0;
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  bool holdInput = !options.closeOutputAt.empty() || !options.writeInputAt.empty();
  bool outOpen = out[0] >= 0, errOpen = true;
  auto start = Clock::now();
  bool timedOut = false;
  while (outOpen || errOpen) {
    if (ElapsedMs(start) > options.timeoutMs) {
      kill(pid, SIGKILL);
      timedOut = true;
      break;
    }
    if (in[1] >= 0 && !holdInput && written < input.size()) {
      ssize_t n = write(in[1], input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n < 0 && errno != EAGAIN) written = input.size();
    }
    if (in[1] >= 0 && !holdInput && written == input.size()) {
      close(in[1]);
      in[1] = -1;
    }
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    poll(fds, 2, in[1] >= 0 ? 5 : 50);
    if (outOpen && fds[0].revents) outOpen = ReadSome(out[0], run.output, 0);
    if (errOpen && fds[1].revents) errOpen = ReadSome(err[0], run.errors, 0);
    if (holdInput && !options.writeInputAt.empty() &&
        run.output.find(options.writeInputAt) != std::string::npos) {
      holdInput = false;
    }
    if (holdInput && !options.closeOutputAt.empty() &&
        run.output.find(options.closeOutputAt) != std::string::npos) {
      close(out[0]);
      out[0] = -1;
      outOpen = false;
      holdInput = false;
    }
  }
  if (in[1] >= 0) close(in[1]);
  if (out[0] >= 0) close(out[0]);
  close(err[0]);
  int waitStatus = 0;
  rusage usage = {};
  wait4(pid, &waitStatus, 0, &usage);
  run.status = timedOut ? -1 : StatusOf(waitStatus);
  run.maxRssKb = usage.ru_maxrss;
  return run;
}

long long CpuMicroseconds(pid_t pid) {
  // The first field is the time spent on a processor, in nanoseconds.
  std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/schedstat").c_str(), "r");
  if (file == nullptr) return -1;
  long long nanoseconds = -1;
  if (std::fscanf(file, "%lld", &nanoseconds) != 1) nanoseconds = -1;
  std::fclose(file);
  return nanoseconds < 0 ? -1 : nanoseconds / 1000;
}

std::vector<std::string> FrozenClock(const std::string& time) {
  const char* library = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
  if (access(library, R_OK) != 0) return {};
  return {std::string("LD_PRELOAD=") + library, "FAKETIME=2026-12-22 " + time, "TZ=UTC",
          "ASAN_OPTIONS=verify_asan_link_order=0"};
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

const std::string& TestFolder() {
  static const std::string folder = [] {
    char made[] = "/tmp/console-test-XXXXXX";
    return std::string(mkdtemp(made) != nullptr ? made : "/tmp");
  }();
  return folder;
}

namespace {

// The environment entry that marks the processes of this run.
const std::string& RunMark() {
  static const std::string mark =
      "CONSOLE_TEST_RUN=" + std::to_string(getpid()) + "-" +
      std::to_string(Clock::now().time_since_epoch().count());
  return mark;
}

// The processes, other than this one, whose environment holds the run's
// mark, with their command lines.
std::vector<std::pair<pid_t, std::string>> MarkedProcesses() {
  std::vector<std::pair<pid_t, std::string>> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = static_cast<pid_t>(std::stol(name));
    if (pid == getpid()) continue;
    std::ifstream environ(entry.path() / "environ", std::ios::binary);
    std::string entries((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
    std::string wanted = RunMark() + '\0';
    if (!entries.starts_with(wanted) && entries.find('\0' + wanted) == std::string::npos) continue;
    std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
    std::string command((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    std::replace(command.begin(), command.end(), '\0', ' ');
    found.emplace_back(pid, command);
  }
  return found;
}

// Ends the children of ours that have ended, so that they are not counted.
void ReapEnded() {
  int waitStatus = 0;
  while (waitpid(-1, &waitStatus, WNOHANG) > 0) {
  }
}

class OwnProcesses : public testing::Environment {
 public:
  void SetUp() override {
    putenv(const_cast<char*>(RunMark().c_str()));
    // A path that exists nowhere: connecting fails at once.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + TestFolder() + "/no-bus").c_str(), 1);
  }

  void TearDown() override {
    // What a test ended may take a moment to go.
    auto start = Clock::now();
    std::vector<std::pair<pid_t, std::string>> left;
    for (;;) {
      ReapEnded();
      left = MarkedProcesses();
      if (left.empty() || ElapsedMs(start) > 10000) break;
      usleep(20000);
    }
    for (const auto& [pid, command] : left) {
      ADD_FAILURE() << "left running by the test: process " << pid << ": " << command;
      kill(pid, SIGKILL);
    }
    ReapEnded();
    std::error_code error;
    std::filesystem::remove_all(TestFolder(), error);
  }
};

[[maybe_unused]] testing::Environment* const ownProcesses =
    testing::AddGlobalTestEnvironment(new OwnProcesses);

}  // namespace
