// quadsolve on a pseudo-terminal that something else changes under it: its
// modes set by hand while it is stopped, its size changed while it cannot
// write, the terminal gone while the end throws away what is still typed.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/process.h"
#include "tests/support/programs.h"

namespace {

const std::string kQuadsolve = QUADSOLVE_PATH;
const std::string& kFirstPrompt = kQuadsolveFirstPrompt;
const std::string kRoots = "The roots of this equation are   2.0000000000E+00   1.0000000000E+00";
const std::string kPopTitle = "\x1b[23;0t";

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The process's state letter from the kernel's report (R, S, T, ...), or 0
// when it cannot be read.
char ProcessState(pid_t pid) {
  std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (file == nullptr) return 0;
  char buffer[512] = {};
  std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  // The name in parentheses may hold blanks; the state follows the last ')'.
  std::string stat(buffer, n);
  std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

bool WaitForState(pid_t pid, char state, int timeoutMs = 5000) {
  auto start = Clock::now();
  while (ProcessState(pid) != state) {
    if (MsSince(start) > timeoutMs) return false;
    usleep(2000);
  }
  return true;
}

// Waits until the process sleeps in a wait for room to write: a ppoll on
// one descriptor with no deadline and a signal mask of its own (a poll for
// input has none).
bool WaitForWriteWait(pid_t pid, int timeoutMs = 5000) {
  constexpr long kPpoll = 271;  // x86-64
  auto start = Clock::now();
  for (;;) {
    std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/syscall").c_str(), "r");
    long number = -1;
    unsigned long long fds = 0, count = 0, timeout = 0, mask = 0;
    if (file != nullptr) {
      if (std::fscanf(file, "%ld %llx %llx %llx %llx", &number, &fds, &count, &timeout, &mask) != 5) {
        number = -1;
      }
      std::fclose(file);
    }
    if (number == kPpoll && count == 1 && timeout == 0 && mask != 0) return true;
    if (MsSince(start) > timeoutMs) return false;
    usleep(2000);
  }
}

// Waits until the terminal's local and input modes are those given.
bool WaitForModes(int fd, const termios& wanted, int timeoutMs = 3000) {
  auto start = Clock::now();
  for (;;) {
    termios now = {};
    if (tcgetattr(fd, &now) == 0 && now.c_lflag == wanted.c_lflag && now.c_iflag == wanted.c_iflag) {
      return true;
    }
    if (MsSince(start) > timeoutMs) return false;
    usleep(2000);
  }
}

class TerminalChangedUnderIt : public testing::Test {
 protected:
  void TearDown() override { EndSession(session); }

  // quadsolve as a shell's job, with the first coefficient typed.
  void StartWithOneTyped(const std::vector<std::string>& environment = {}) {
    session = StartOnPty(kQuadsolve, environment, true);
    ASSERT_GT(session.job, 0);
    ASSERT_TRUE(WaitForOutput(session, kFirstPrompt));
    Type(session, "1");
    ASSERT_TRUE(WaitForOutput(session, kFirstPrompt + "1"));
  }

  // The rest of the dialogue, typed as it would be after the first answer;
  // the roots as the terminal gets them.
  void FinishTheDialogue(const std::string& roots = kRoots) {
    Type(session, "\r-3\r2\r");
    ASSERT_TRUE(WaitForOutput(session, roots)) << session.output;
    ASSERT_TRUE(WaitForExit(session));
    EXPECT_EQ(session.status, 0);
    EXPECT_TRUE(ModesRestored(session));
  }

  PtySession session;
};

// Stopped from outside, its terminal's modes changed by hand (as stty in
// the shell would), then continued: it takes its own modes back, keys one
// at a time and no echo, whichever of the modes were changed.
TEST_F(TerminalChangedUnderIt, AContinueTakesItsModesBackWhicheverWereChanged) {
  struct ModesCase {
    const char* name;
    tcflag_t localOn;  // local modes set while it is stopped
    tcflag_t inputOn;  // input modes set while it is stopped
  };
  const ModesCase cases[] = {
      {"line editing and echo (stty icanon echo)", ICANON | ECHO, 0},
      {"the CR mapped and flow control (stty icrnl ixon)", 0, ICRNL | IXON},
      {"both", ICANON | ECHO | ISIG, ICRNL | IXON},
  };
  for (const ModesCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartWithOneTyped();
    termios running = {};
    ASSERT_EQ(tcgetattr(session.slave, &running), 0);
    kill(session.job, SIGSTOP);
    ASSERT_TRUE(WaitForState(session.job, 'T'));
    termios changed = running;
    changed.c_lflag |= c.localOn;
    changed.c_iflag |= c.inputOn;
    ASSERT_EQ(tcsetattr(session.slave, TCSANOW, &changed), 0);
    kill(session.job, SIGCONT);
    ASSERT_TRUE(WaitForOutput(session, kFirstPrompt + "1\r\n" + kFirstPrompt + "1")) << session.output;
    EXPECT_TRUE(WaitForModes(session.slave, running)) << "still in the modes set while it was stopped";
    FinishTheDialogue();
    // Every key was shown once, by the program: "1" then the line end.
    EXPECT_NE(session.output.find(kFirstPrompt + "1\r\nPlease enter the x term"), std::string::npos)
        << session.output;
    EndSession(session);
  }
}

// A resize that comes while the program is drawing the line again for the
// one before and cannot write (the terminal's output held, as Ctrl+S holds
// it) is not lost: once the output flows the line is drawn at the newer
// width as well, with no key typed.
TEST_F(TerminalChangedUnderIt, AResizeWhileTheLineIsDrawnIsTakenBeforeTheNextKey) {
  // A terminal that cuts its rows again at a new width.
  StartWithOneTyped({"XTERM_VERSION"});
  ASSERT_TRUE(WaitForEndlessWait(session.job));
  ASSERT_EQ(tcflow(session.slave, TCOOFF), 0);
  winsize sixty = {25, 60, 0, 0};
  ASSERT_EQ(ioctl(session.master, TIOCSWINSZ, &sixty), 0);
  // The line drawn again at 60 columns waits for the terminal.
  ASSERT_TRUE(WaitForWriteWait(session.job));
  winsize forty = {25, 40, 0, 0};
  ASSERT_EQ(ioctl(session.master, TIOCSWINSZ, &forty), 0);
  ASSERT_EQ(tcflow(session.slave, TCOON), 0);
  // 59 characters on one row at 60 columns are two rows at 40: the line
  // is drawn again from the row above.
  const std::string line = kFirstPrompt + "1";
  const std::string atSixty = "\r\x1b[J" + line;
  const std::string atForty = "\r\x1b[1A\x1b[J" + line.substr(0, 40) + "\r\n" + line.substr(40);
  EXPECT_TRUE(WaitForOutput(session, atSixty + atForty, 3000)) << session.output;
  // The rows it ends itself at 40 columns from then on.
  FinishTheDialogue(kRoots.substr(0, 40) + "\r\n" + kRoots.substr(40));
}

// Reads what the pipe holds until it holds text; false on timeout.
bool WaitForPipe(int fd, std::string& into, const std::string& text, int timeoutMs = 3000) {
  auto start = Clock::now();
  while (into.find(text) == std::string::npos) {
    if (MsSince(start) > timeoutMs) return false;
    pollfd in = {fd, POLLIN, 0};
    if (poll(&in, 1, 20) <= 0) continue;
    char buffer[65536];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// A continue that comes when the program is about to wait for a key (here
// held there, writing what it showed to a pipe that is full) is taken as
// soon as it can be, not when the next key comes: the line is shown again.
// Each time, also after a continue taken in the wait itself.
TEST(TerminalSignalsPiped, AContinueJustBeforeAWaitIsTakenBeforeTheNextKey) {
  // The pipe, a named one in a folder of the test's own, and the program;
  // all gone at the end, however the test ends.
  char folderTemplate[] = "/tmp/terminal-signals-XXXXXX";
  ASSERT_NE(mkdtemp(folderTemplate), nullptr);
  struct Run {
    std::filesystem::path folder;
    int reader = -1, filler = -1;
    PtySession session;
    ~Run() {
      EndSession(session);
      if (reader >= 0) close(reader);
      if (filler >= 0) close(filler);
      std::filesystem::remove_all(folder);
    }
  } run;
  run.folder = folderTemplate;
  const std::string fifo = (run.folder / "out").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = run.reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  const int filler = run.filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_GE(filler, 0);
  run.session =
      StartOnPty({"/bin/sh", "-c", "exec '" + kQuadsolve + "' > '" + fifo + "'"}, PtyOptions{});
  PtySession& session = run.session;
  std::string piped;
  EXPECT_TRUE(WaitForPipe(reader, piped, kFirstPrompt));
  std::string typed;
  for (bool held : {false, true, true}) {
    SCOPED_TRACE(held ? "held before the wait" : "in the wait");
    std::size_t filled = 0;
    if (held) {
      // Whatever the pipe still holds is read first.
      char rest[65536];
      while (read(reader, rest, sizeof rest) > 0) {
      }
      // The pipe filled up to its last byte: the echo of the next key waits.
      const std::string filling(4096, 'F');
      for (ssize_t n; (n = write(filler, filling.data(), filling.size())) > 0;) {
        filled += static_cast<std::size_t>(n);
      }
    }
    typed += "1";
    Type(session, "1");
    if (held) {
      ASSERT_TRUE(WaitForWriteWait(session.job)) << piped;
    } else {
      ASSERT_TRUE(WaitForPipe(reader, piped, kFirstPrompt + typed)) << piped;
      ASSERT_TRUE(WaitForEndlessWait(session.job));
    }
    kill(session.job, SIGSTOP);
    ASSERT_TRUE(WaitForState(session.job, 'T'));
    kill(session.job, SIGCONT);
    // The echo, then the line again.
    std::string after;
    if (held) {
      ASSERT_TRUE(WaitForPipe(reader, after, std::string(filled, 'F')));
      after.erase(0, filled);
      ASSERT_TRUE(WaitForPipe(reader, after, "1"));
      EXPECT_TRUE(after.starts_with("1")) << after;
    } else {
      after = piped.substr(piped.find(kFirstPrompt + typed) + kFirstPrompt.size() + typed.size());
    }
    EXPECT_TRUE(WaitForPipe(reader, after, kFirstPrompt + typed)) << after;
    piped = after;
  }
}

// Under nohup the terminal's hang-up ends nothing. When it goes away while
// the end throws away the rest of a paste, the end goes on at once: a
// terminal that has gone sends nothing more.
TEST_F(TerminalChangedUnderIt, TheTerminalGoneDuringTheEndsDiscardUnderNohup) {
  bool caught = false;
  for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    struct sigaction ignore = {}, before = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &before);
    session = StartOnPty(kQuadsolve, {}, true);
    sigaction(SIGHUP, &before, nullptr);
    ASSERT_TRUE(WaitForOutput(session, kFirstPrompt));
    // A paste that goes on past the last answer: its rest arrives while
    // the program ends, never quiet for long.
    Type(session, "1\r-3\r2\rpaste");
    ASSERT_TRUE(WaitForOutput(session, kRoots));
    for (int i = 0; i < 10; ++i) {
      Type(session, "more of the paste");
      ReadOutput(session, 20);
    }
    // Still throwing the paste away: the user's title is not back yet.
    if (session.output.find(kPopTitle) != std::string::npos || !StillRunningAfter(session, 0)) {
      EndSession(session);
      continue;
    }
    caught = true;
    close(session.master);
    session.master = -1;
    auto gone = Clock::now();
    ASSERT_TRUE(WaitForExit(session, 4000)) << "the end went on discarding after the terminal went";
    EXPECT_LT(MsSince(gone), 2000);
    EXPECT_EQ(session.status, 0);
  }
  EXPECT_TRUE(caught) << "the end was never caught discarding";
}

}  // namespace
