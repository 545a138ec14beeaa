// Both programs against whatever a user, a pipe or a terminal can hand them:
// they end with the status they should, never crash or hang, keep their
// memory flat, and give the terminal back as they found it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/vt.h"

namespace {

const std::string kTimesdrill = TIMESDRILL_PATH;
const std::string kQuadsolve = QUADSOLVE_PATH;
const std::string& kFirstPrompt = kQuadsolveFirstPrompt;
const std::string kOneMinusThreeTwo =
    "The roots of this equation are   2.0000000000E+00   1.0000000000E+00\n";

// Every control code but Ctrl+C (the break key), Backspace and the line ends.
std::string ControlCodes() {
  std::string codes;
  for (int c = 0; c < 32; ++c) {
    if (c != 3 && c != 8 && c != 10 && c != 13) codes += static_cast<char>(c);
  }
  return codes;
}

struct PipedCase {
  const char* name;
  std::string input;
  int status;
  std::string outputEnd;  // how standard output must end
};

TEST(PipedInput, QuadsolveTakesWhateverComes) {
  const PipedCase cases[] = {
      {"a 1 MiB line", std::string(1 << 20, '7') + "\n1\n1\n", 106, kFirstPrompt + std::string(126, '7') + "\n"},
      {"100000 blank lines first", std::string(100000, '\n') + "1\n-3\n2\n", 0, kOneMinusThreeTwo},
      {"control codes and NUL inside a line", ControlCodes() + "1" + ControlCodes() + "\n-3\n2\n", 0,
       kOneMinusThreeTwo},
      {"a number and 10 MiB of text", "1 " + std::string(10 << 20, 'x') + "\n-3\n2\n", 0, kOneMinusThreeTwo},
      {"the end inside a number", "1\n-3\n2", 0, kOneMinusThreeTwo},
      {"the end after a sign", "1\n-", 106, "-\n"},
      {"the end after a dollar sign", "$", 106, kFirstPrompt + "$\n"},
      {"an escape sequence at the end", "1\n-3\n\x1b[", 106, "[\n"},
      // The break key may arrive with the first line, before its echo.
      {"Ctrl+C inside a line", "1\n\x03", 255, ""},
      // Lines taken ahead of the one with the break key are answered first.
      {"Ctrl+C in a line after others", "1\n-3\n5\x03" "2\n", 255,
       "-3\nPlease enter the constant term of the quadratic equation  "},
      {"no input at all", "", 200, "Please enter the constant term of the quadratic equation  "},
  };
  for (const PipedCase& c : cases) {
    SCOPED_TRACE(c.name);
    PipedRun run = RunPiped(kQuadsolve, c.input);
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.output.ends_with(c.outputEnd)) << run.output.substr(run.output.size() - std::min<std::size_t>(run.output.size(), 200));
    EXPECT_LT(run.output.size(), 200000u);
  }
}

// The input comes from files, so that no copy of it sits in the memory of
// the process the program is started from.
PipedRun RunFromFile(const std::string& program, const std::string& path) {
  PipedOptions options;
  options.in = PipedOptions::In::file;
  options.inputFile = path;
  return RunPiped(program, "", options);
}

TEST(PipedInput, MemoryDoesNotGrowWithTheInput) {
  std::string small = TestFolder() + "/small-input";
  std::string large = TestFolder() + "/large-input";
  {
    std::FILE* file = std::fopen(small.c_str(), "w");
    std::fputs("1 x\n-3\n2\n", file);
    std::fclose(file);
    file = std::fopen(large.c_str(), "w");
    std::fputs("1 ", file);
    std::string chunk(1 << 16, 'x');
    for (int i = 0; i < 160; ++i) std::fputs(chunk.c_str(), file);  // 10 MiB on one line
    std::fputs("\n-3\n2\n", file);
    std::fclose(file);
  }
  PipedRun smallRun = RunFromFile(kQuadsolve, small);
  PipedRun largeRun = RunFromFile(kQuadsolve, large);
  ASSERT_EQ(smallRun.status, 0);
  ASSERT_EQ(largeRun.status, 0);
  EXPECT_TRUE(largeRun.output.ends_with(kOneMinusThreeTwo));
  EXPECT_LT(largeRun.maxRssKb - smallRun.maxRssKb, 512)
      << smallRun.maxRssKb << " KiB, then " << largeRun.maxRssKb << " KiB";
  std::remove(small.c_str());
  std::remove(large.c_str());
}

// Runs program to its end on the open file description input, as a shell
// runs each command of `{ a; b; } < file`; its output goes to outputPath.
// The exit status, or -1 when it had not ended within 10 s.
int RunOnSharedInput(const std::string& program, int input, const std::string& outputPath) {
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(input, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    setsid();  // no controlling terminal, as a script run from cron
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    poll(nullptr, 0, 5);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Two runs one after the other on one file each take their own lines: the
// first leaves the file at the first line it did not read.
TEST(PipedInput, RunsOneAfterTheOtherOnAFileTakeEachTheirOwnLines) {
  const std::string kFiveSix = "The roots of this equation are   3.0000000000E+00   2.0000000000E+00\n";
  struct Case {
    const char* name;
    std::string first, second;  // each run's lines
    int firstStatus = 0;
  };
  const Case cases[] = {
      {"LF line ends", "1\n-3\n2\n", "1\n-5\n6\n"},
      {"CR LF line ends", "1\r\n-3\r\n2\r\n", "1\r\n-5\r\n6\r\n"},
      // The first run is handed the lines after its own up to one that holds
      // other characters than plain ones.
      {"a tab in the second run's lines", "1\n-3\r\n2\n", "1\r\n\t-5\n6\n"},
      {"a byte above ASCII in the second run's lines", "1\n-3\n2\n", "1\n-5\n6 \xc3\xa9\n"},
      // The break key ends the first run inside its line.
      {"Ctrl+C in the first run's line", "1\n-3 \x03\n", "1\n-5\n6\n", 255},
      {"a long line refused in part", "1 " + std::string(200000, 'x') + "\n-3\n2\n", "1\n-5\n6\n"},
      // The input is read 64 KiB at a time: the last line's CR ends one
      // block and its LF starts the next.
      {"the last CR LF across two blocks", "1\r\n-3\r\n2 " + std::string(65526, 'x') + "\r\n", "1\r\n-5\r\n6\r\n"},
  };
  const std::string inputPath = TestFolder() + "/answers";
  const std::string outputPath = TestFolder() + "/output";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream file(inputPath, std::ios::binary | std::ios::trunc);
      file << c.first << c.second;
    }
    int input = open(inputPath.c_str(), O_RDONLY);
    ASSERT_GE(input, 0);
    EXPECT_EQ(RunOnSharedInput(kQuadsolve, input, outputPath), c.firstStatus);
    if (c.firstStatus == 0) {
      EXPECT_TRUE(FileText(outputPath).ends_with(kOneMinusThreeTwo)) << FileText(outputPath);
    }
    EXPECT_EQ(lseek(input, 0, SEEK_CUR), static_cast<off_t>(c.first.size()));
    EXPECT_EQ(RunOnSharedInput(kQuadsolve, input, outputPath), 0);
    EXPECT_TRUE(FileText(outputPath).ends_with(kFiveSix)) << FileText(outputPath);
    close(input);
  }
  std::remove(inputPath.c_str());
  std::remove(outputPath.c_str());
}

TEST(PipedInput, TimesdrillTakesWhateverComes) {
  const PipedCase cases[] = {
      {"a 1 MiB line", std::string(1 << 20, 'z') + "\n", 106, "_________\n" + std::string(126, 'z') + "\n"},
      {"control codes and NUL inside a line", ControlCodes() + "\n", 0, "The correct answer should be    "},
      {"the end after a sign", "+", 106, "_________\n+\n"},
      {"invalid UTF-8 is no character", "\xff\xfe\xc0\xaf" "5\n", 0, "_________\n5\nSorry,you are wrong.\n"},
  };
  for (const PipedCase& c : cases) {
    SCOPED_TRACE(c.name);
    PipedRun run = RunPiped(kTimesdrill, c.input);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.output.find(c.outputEnd), std::string::npos) << run.output;
  }
}

struct StreamCase {
  const char* name;
  PipedOptions::In in;
  PipedOptions::Out out;
  std::string closeOutputAt;
  int quadsolveStatus, timesdrillStatus;
};

TEST(Streams, GoneOutputIsTheUsersCloseAndClosedInputTheEnd) {
  using In = PipedOptions::In;
  using Out = PipedOptions::Out;
  const StreamCase cases[] = {
      {"output to a closed pipe", In::pipe, Out::closedPipe, "", 255, 255},
      {"a reader that closes early", In::pipe, Out::pipe, "equation  ", 255, 255},
      {"output to a full disk", In::pipe, Out::devFull, "", 255, 255},
      // The end of input answers 0: a zero a, and a wrong product.
      {"input closed", In::closed, Out::pipe, "", 200, 0},
      {"input from /dev/null", In::devNull, Out::pipe, "", 200, 0},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    PipedOptions options;
    options.in = c.in;
    options.out = c.out;
    options.closeOutputAt = c.closeOutputAt;
    PipedRun quad = RunPiped(kQuadsolve, "1\n-3\n2\n", options);
    EXPECT_EQ(quad.status, c.quadsolveStatus);
    if (c.quadsolveStatus == 255) {
      EXPECT_EQ(quad.errors, "");
    }
    options.closeOutputAt = c.closeOutputAt.empty() ? "" : "_________";
    PipedRun drill = RunPiped(kTimesdrill, "42\n", options);
    EXPECT_EQ(drill.status, c.timesdrillStatus);
    if (c.timesdrillStatus == 255) {
      EXPECT_EQ(drill.errors, "");
    }
  }
}

// Output to a pipe, input from a pipe that stays open: what was written
// reaches the pipe before the program waits for an answer, so that
// `quadsolve | cat` shows its prompt while it waits.
TEST(Streams, APipedPromptArrivesBeforeTheAnswer) {
  PipedOptions options;
  options.writeInputAt = kFirstPrompt;
  options.timeoutMs = 5000;
  PipedRun quad = RunPiped(kQuadsolve, "1\n-3\n2\n", options);
  EXPECT_EQ(quad.status, 0) << "the prompt never came: " << quad.output;
  EXPECT_TRUE(quad.output.ends_with(kOneMinusThreeTwo));
  options.writeInputAt = "_________\n";
  PipedRun drill = RunPiped(kTimesdrill, "42\n", options);
  EXPECT_EQ(drill.status, 0) << "the problem never came: " << drill.output;
  EXPECT_NE(drill.output.find("_________\n42\n"), std::string::npos) << drill.output;
  // The same with the keys from a terminal, as a shell runs `quadsolve | cat`.
  PtyOptions throughCat;
  PtySession session = StartOnPty({"/bin/sh", "-c", "'" + kQuadsolve + "' | cat"}, throughCat);
  EXPECT_TRUE(WaitForOutput(session, kFirstPrompt)) << session.output;
  EndSession(session);
}

// Text for a pipe gathers until the program waits, and then goes in one
// write: a reader is not woken for every word. /proc/PID/io counts the
// program's write calls.
TEST(Streams, APipeGetsWhatCameBeforeAWaitInOneWrite) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(write(in[1], "1\n-3\n", 5), 5);  // two answers typed ahead; the third is awaited
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    execl(kQuadsolve.c_str(), kQuadsolve.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  const std::string third = "Please enter the constant term of the quadratic equation  ";
  std::string shown;
  for (int tries = 0; tries < 500 && !shown.ends_with(third); ++tries) {
    pollfd ready = {out[0], POLLIN, 0};
    if (poll(&ready, 1, 10) <= 0) continue;
    char bytes[4096];
    ssize_t n = read(out[0], bytes, sizeof bytes);
    if (n <= 0) break;
    shown.append(bytes, static_cast<std::size_t>(n));
  }
  ASSERT_TRUE(shown.ends_with(third)) << shown;
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string field;
  long writes = -1;
  while (io >> field) {
    if (field == "syscw:") io >> writes;
  }
  EXPECT_EQ(writes, 1) << "three prompts and two echoed answers went in several writes";
  ASSERT_EQ(write(in[1], "2\n", 2), 2);
  close(in[1]);
  int status = -1;
  waitpid(pid, &status, 0);
  close(out[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A run from cron: no terminal, input from /dev/null and no display. The
// window is not even tried, so no graphics library complains.
TEST(Streams, WithoutADisplayNoGraphicsLibraryIsLoaded) {
  PipedOptions options;
  options.in = PipedOptions::In::devNull;
  options.environment = {"XDG_RUNTIME_DIR"};  // removed, as cron has it
  PipedRun run = RunPiped(kTimesdrill, "", options);
  EXPECT_EQ(run.status, 0);  // the end of input answers 0: a wrong product
  EXPECT_EQ(run.errors, "");
  EXPECT_NE(run.output.find("Sorry,you are wrong."), std::string::npos);
}

// DISPLAY= or WAYLAND_DISPLAY= set to nothing names no display: a run as
// from the desktop keeps the terminal and never tries the window. The copy
// of the program has no window plugin beside it, so a try would show: the
// run would end with 255, saying the plugin cannot be loaded.
TEST(Streams, AnEmptyDisplayNameIsNoDisplay) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("empty-display-test-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path copy = dir / "timesdrill";
  fs::copy_file(kTimesdrill, copy, fs::copy_options::overwrite_existing);
  const std::vector<std::string> environments[] = {
      {"DISPLAY="}, {"WAYLAND_DISPLAY="}, {"DISPLAY=", "WAYLAND_DISPLAY="}};
  for (const std::vector<std::string>& environment : environments) {
    SCOPED_TRACE(environment.front() + (environment.size() > 1 ? " " + environment.back() : ""));
    PipedOptions options;
    options.in = PipedOptions::In::devNull;
    options.environment = environment;
    PipedRun run = RunPiped(copy.string(), "", options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_NE(run.output.find("Sorry,you are wrong."), std::string::npos) << run.output;
  }
  fs::remove_all(dir);
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

const std::string kPushTitle = "\x1b[22;0t";
const std::string kPopTitle = "\x1b[23;0t";

// The sequence that sets quadsolve's running title.
std::string RunningTitleSequence() { return "\x1b]0;" + RunningTitle(RealPath(kQuadsolve)) + "\x07"; }

class Restore : public testing::Test {
 protected:
  void TearDown() override { EndSession(session); }

  // Starts quadsolve as a shell starts a job, and waits for its first
  // prompt. The program does not lead the terminal's session, so its ends do
  // not wait for a key: the terminal stays with the shell.
  void Start() {
    session = StartOnPty(kQuadsolve, {}, true);
    ASSERT_GT(session.job, 0);
    ASSERT_TRUE(WaitForOutput(session, kFirstPrompt));
  }

  // Waits for the end, which comes with no key pressed, and checks the
  // terminal came back. Each stop gave the user's title back meanwhile and
  // took it again.
  void Finish(int status, std::size_t stops = 0) {
    ASSERT_TRUE(WaitForExit(session));
    EXPECT_EQ(session.status, status);
    EXPECT_TRUE(ModesRestored(session));
    EXPECT_EQ(Count(session.output, kPushTitle), 1u + stops);
    EXPECT_EQ(Count(session.output, kPopTitle), 1u + stops);
    EXPECT_TRUE(session.output.ends_with(kPopTitle));
  }

  PtySession session;
};

TEST_F(Restore, OrderlyEndWithoutAKey) {
  Start();
  Type(session, "1\r-3\r2\r");
  ASSERT_TRUE(WaitForOutput(session, "(Inactive "));
  Finish(0);
}

TEST_F(Restore, ErrorStops) {
  for (const char* typed : {"x\r", "0\r2\r1\r"}) {
    SCOPED_TRACE(typed);
    Start();
    Type(session, typed);
    ASSERT_TRUE(WaitForOutput(session, ".\r\n"));
    Finish(typed[0] == 'x' ? 106 : 200);
    EndSession(session);
  }
}

TEST_F(Restore, BreakKeyAndSignals) {
  struct SignalCase {
    int signalNumber;  // 0: Ctrl+C typed
    int status;
    bool inactive;  // the console turned inactive before the end
  };
  const SignalCase cases[] = {
      {0, 255, true}, {SIGINT, 255, true}, {SIGHUP, 255, false},
      {SIGTERM, 255, false}, {SIGQUIT, 128 + SIGQUIT, false},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.signalNumber);
    Start();
    Type(session, "1");
    ASSERT_TRUE(WaitForOutput(session, kFirstPrompt + "1"));
    if (c.signalNumber == 0) {
      Type(session, "\x03");
    } else {
      kill(session.job, c.signalNumber);
    }
    if (c.inactive) {
      ASSERT_TRUE(WaitForOutput(session, "(Inactive "));
    }
    Finish(c.status);
    // Every end closes the row the 1 was typed on, so the shell's prompt
    // comes on a row of its own.
    std::string inactive = "\x1b]0;" + InactiveTitle(RealPath(kQuadsolve)) + "\x07";
    std::size_t typed = session.output.find(kFirstPrompt + "1") + kFirstPrompt.size() + 1;
    EXPECT_EQ(session.output.substr(typed), (c.inactive ? inactive : "") + "\r\n" + kPopTitle);
    EndSession(session);
  }
}

TEST_F(Restore, SuspendedDuringAReadAndContinued) {
  Start();
  Type(session, "1");
  ASSERT_TRUE(WaitForOutput(session, kFirstPrompt + "1"));
  kill(session.job, SIGTSTP);
  // While it is stopped the user has the terminal's own modes and title. A
  // stop from outside leaves the drawing to the program's next look at its
  // events, after the continue: the row is ended then, and shown again.
  EXPECT_TRUE(WaitForModesRestored(session));
  ASSERT_TRUE(WaitForOutput(session, kFirstPrompt + "1" + kPopTitle)) << session.output;
  kill(session.job, SIGCONT);
  // Continued, it takes the title again and shows the row again, by then
  // in its own modes.
  ASSERT_TRUE(WaitForOutput(session, kFirstPrompt + "1" + kPopTitle + kPushTitle + RunningTitleSequence() +
                                         "\r\n" + kFirstPrompt + "1"))
      << session.output;
  EXPECT_FALSE(ModesRestored(session));
  Type(session, "\r-3\r2\r");
  ASSERT_TRUE(WaitForOutput(session, "(Inactive "));
  EXPECT_NE(session.output.find("1\r\nPlease enter the x term"), std::string::npos);
  Finish(0, 1);
}

TEST_F(Restore, CtrlZSuspendsTheJobAndTheRowIsShownAgainAfter) {
  Start();
  Type(session, "1");
  ASSERT_TRUE(WaitForOutput(session, kFirstPrompt + "1"));
  // Stopped twice, each time the user has the terminal's own modes and
  // title, the cursor on a row of its own; continued, the program's title
  // and the row again, and the typing goes on in our modes.
  std::string shown = kFirstPrompt + "1";
  for (int stop = 0; stop < 2; ++stop) {
    SCOPED_TRACE(stop);
    Type(session, "\x1a");
    EXPECT_TRUE(WaitForModesRestored(session));
    shown += "\r\n" + kPopTitle;
    ASSERT_TRUE(WaitForOutput(session, shown)) << session.output;
    kill(session.job, SIGCONT);
    shown += kPushTitle + RunningTitleSequence() + kFirstPrompt + "1";
    ASSERT_TRUE(WaitForOutput(session, shown)) << session.output;
    EXPECT_FALSE(ModesRestored(session));
  }
  Type(session, "\r-3\r2\r");
  ASSERT_TRUE(WaitForOutput(session, kOneMinusThreeTwo.substr(0, kOneMinusThreeTwo.size() - 1)));
  Finish(0, 2);
}

// Where the terminal keeps no title stack, or takes no sequences at all, a
// stop sends it nothing of a title.
TEST_F(Restore, AStopSendsNoTitleWhereNoneWasSet) {
  for (const char* term : {"TERM=rxvt-unicode-256color", "TERM=dumb"}) {
    SCOPED_TRACE(term);
    session = StartOnPty(kQuadsolve, {term}, true);
    ASSERT_TRUE(WaitForOutput(session, kFirstPrompt));
    Type(session, "1");
    ASSERT_TRUE(WaitForOutput(session, kFirstPrompt + "1"));
    Type(session, "\x1a");
    EXPECT_TRUE(WaitForModesRestored(session));
    ASSERT_TRUE(WaitForOutput(session, kFirstPrompt + "1\r\n"));
    kill(session.job, SIGCONT);
    ASSERT_TRUE(WaitForOutput(session, kFirstPrompt + "1\r\n" + kFirstPrompt + "1")) << session.output;
    Type(session, "\r-3\r2\r");
    ASSERT_TRUE(WaitForExit(session));
    EXPECT_EQ(session.status, 0);
    EXPECT_EQ(session.output.find("\x1b"), std::string::npos) << session.output;
    EndSession(session);
  }
}

TEST_F(Restore, AWindowSizeChangeDuringAReadChangesNothing) {
  Start();
  kill(session.job, SIGWINCH);
  Type(session, "1\r");
  kill(session.job, SIGWINCH);
  Type(session, "-3\r2\r");
  ASSERT_TRUE(WaitForOutput(session, "(Inactive "));
  Finish(0);
}

// Every signal whose default action ends the program gives the terminal
// its modes and title back first, then ends it as the signal would.
TEST_F(Restore, EverySignalThatEndsTheProgram) {
  for (int signalNumber : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,
                           SIGPWR, SIGSYS, SIGTRAP, SIGRTMIN + 1, SIGRTMAX}) {
    SCOPED_TRACE(signalNumber);
    Start();
    Type(session, "1");
    ASSERT_TRUE(WaitForOutput(session, kFirstPrompt + "1"));
    kill(session.job, signalNumber);
    Finish(128 + signalNumber);
    EndSession(session);
  }
}

// A signal ignored by whoever started the program stays ignored, as under
// nohup or in the background job of a script: the run goes on to its end.
TEST(TerminalSignals, IgnoredAtTheStartTheyStayIgnored) {
  for (int signalNumber : {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGUSR1}) {
    SCOPED_TRACE(signalNumber);
    struct sigaction ignore = {}, before = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(signalNumber, &ignore, &before);
    PtySession session = StartOnPty(kQuadsolve, {}, true);
    sigaction(signalNumber, &before, nullptr);
    ASSERT_TRUE(WaitForOutput(session, kFirstPrompt));
    Type(session, "1");
    ASSERT_TRUE(WaitForOutput(session, kFirstPrompt + "1"));
    kill(session.job, signalNumber);
    Type(session, "\r-3\r2\r");
    ASSERT_TRUE(WaitForExit(session)) << session.output;
    EXPECT_EQ(session.status, 0);
    EXPECT_NE(session.output.find(kOneMinusThreeTwo.substr(0, kOneMinusThreeTwo.size() - 1)),
              std::string::npos);
    EXPECT_TRUE(ModesRestored(session));
    EndSession(session);
  }
}

// Stops from outside. Where no job control runs (the program leads its
// session, as in a terminal or a tmux pane of its own) the system discards
// SIGTSTP: nothing stops and nothing is drawn again. SIGSTOP and SIGCONT
// stop it really: the line is shown again on a fresh row after the continue.
TEST(TerminalSignals, StopsFromOutside) {
  PtySession session = StartOnPty(kQuadsolve);
  ASSERT_TRUE(WaitForOutput(session, kFirstPrompt));
  Type(session, "1");
  ASSERT_TRUE(WaitForOutput(session, kFirstPrompt + "1"));
  for (int i = 0; i < 3; ++i) kill(session.pid, SIGTSTP);
  Type(session, "2");
  ASSERT_TRUE(WaitForOutput(session, "12"));
  kill(session.pid, SIGSTOP);
  kill(session.pid, SIGCONT);
  ASSERT_TRUE(WaitForOutput(session, kFirstPrompt + "12\r\n" + kFirstPrompt + "12")) << session.output;
  Type(session, "\r");
  ASSERT_TRUE(WaitForOutput(session, "Please enter the x term")) << session.output;
  EXPECT_EQ(Count(session.output, kFirstPrompt), 2u) << session.output;
  EXPECT_NE(session.output.find(kFirstPrompt + "12\r\nPlease enter the x term"), std::string::npos);
  EndSession(session);
}

// A flood of SIGCONT while the program ends and gives
// the terminal back its modes: the modes it leaves are always the user's.
TEST_F(Restore, ASignalFloodAtTheEndLeavesTheUsersModes) {
  int changed = 0;
  for (int run = 0; run < 150; ++run) {
    // In a sanitizer build the leak check at the exit stops the process's
    // threads, which a flood of continues keeps from ever standing still.
    session = StartOnPty(kQuadsolve, {"ASAN_OPTIONS=detect_leaks=0"}, true);
    ASSERT_TRUE(WaitForOutput(session, kFirstPrompt));
    Type(session, "1\r-3\r2");
    ASSERT_TRUE(WaitForOutput(session, "quadratic equation  2"));
    std::atomic<bool> done = false;
    pid_t job = session.job;
    std::thread flood([&] {
      // One signal every few microseconds: faster, and the handler alone
      // would run. For a second at most, which covers the end: a machine
      // too busy to end by then only tries the race less.
      const auto last = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      while (!done && std::chrono::steady_clock::now() < last) {
        kill(job, SIGCONT);
        auto next = std::chrono::steady_clock::now() + std::chrono::microseconds(10);
        while (std::chrono::steady_clock::now() < next) {
        }
      }
    });
    Type(session, "\r");
    bool ended = WaitForExit(session);
    done = true;
    flood.join();
    ASSERT_TRUE(ended) << session.output;
    EXPECT_EQ(session.status, 0);
    if (!ModesRestored(session)) ++changed;
    EndSession(session);
  }
  EXPECT_EQ(changed, 0) << "of 150 runs";
}

// A terminal made narrower during a read: the program asks its width again
// and ends the row at the new last column itself, so that a Backspace
// there goes back up to the right cell.
TEST(TerminalInput, ANarrowedTerminalGetsItsRowsEnded) {
  PtySession session = StartOnPty(kQuadsolve);
  ASSERT_TRUE(WaitForOutput(session, kFirstPrompt));
  winsize narrow = {25, 60, 0, 0};
  ASSERT_EQ(ioctl(session.master, TIOCSWINSZ, &narrow), 0);
  Type(session, "15\x7f" "7\r");
  ASSERT_TRUE(WaitForOutput(session, "Please enter the x term"));
  EXPECT_NE(session.output.find(kFirstPrompt + "15\r\n\x1b[A\x1b[60G\x1b[K7\r\n\r\n"),
            std::string::npos);
  EndSession(session);
}

// A terminal that processes output but does not turn LF into CR LF
// (stty -onlcr) gets CR LF from the program: every line starts at the left.
TEST(TerminalOutput, WithoutTheTerminalsCrTheLinesEndInCrLf) {
  PtyOptions options;
  options.outputFlagsOff = ONLCR;
  PtySession session = StartOnPty({kQuadsolve}, options);
  ASSERT_TRUE(WaitForOutput(session, kFirstPrompt));
  Type(session, "1\r");
  ASSERT_TRUE(WaitForOutput(session, "Please enter the x term"));
  EXPECT_NE(session.output.find(kFirstPrompt + "1\r\nPlease enter the x term"), std::string::npos)
      << session.output;
  EndSession(session);
}

// What was typed and is still unread when the program ends is thrown away,
// so that none of it reaches the shell: here the keys beyond the one the
// hold takes.
TEST(TerminalInput, WhatIsLeftUnreadIsDiscardedAtTheEnd) {
  PtySession session = StartOnPty(kQuadsolve);
  ASSERT_TRUE(WaitForOutput(session, kFirstPrompt));
  Type(session, "1\r-3\r2\r");
  ASSERT_TRUE(WaitForOutput(session, "(Inactive "));
  Type(session, "k" + std::string(200, 'z') + "\r");
  ASSERT_TRUE(WaitForExit(session));
  EXPECT_EQ(session.status, 0);
  int unread = -1;
  ASSERT_EQ(ioctl(session.slave, FIONREAD, &unread), 0);
  EXPECT_EQ(unread, 0);
  EndSession(session);
}

// A paste of the answer and 200 lines of shell commands, streamed in as a
// terminal sends a long paste, 1 KiB every 5 ms, into an interactive shell
// that runs the program: none of the commands reaches the shell.
TEST(TerminalInput, ALongPasteNeverReachesTheShell) {
  std::string bash = OnPath("bash");
  if (bash.empty()) GTEST_SKIP() << "bash is not installed";
  std::string folder = testing::TempDir() + "paste-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  PtyOptions options;
  options.environment = {"PS1=$ ", "HISTFILE=/dev/null"};
  PtySession session = StartOnPty({bash, "--norc", "--noprofile", "-i"}, options);
  ASSERT_TRUE(WaitForOutput(session, "$ "));
  Type(session, kTimesdrill + "\r");
  ASSERT_TRUE(WaitForOutput(session, "_________"));
  std::string paste = "1152\r";
  for (int i = 0; i < 200; ++i) {
    std::string line = "touch " + folder + "/ran-" + std::to_string(i) + " #";
    paste += line + std::string(1023 - line.size(), 'p') + "\r";
  }
  for (std::size_t at = 0; at < paste.size(); at += 1024) {
    std::string piece = paste.substr(at, 1024);
    for (std::size_t written = 0; written < piece.size();) {
      pollfd out = {session.master, POLLOUT, 0};
      ASSERT_GT(poll(&out, 1, 5000), 0) << "the terminal takes no more typing";
      ssize_t n = write(session.master, piece.data() + written, piece.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
    }
    ReadOutput(session, 5);  // the paste's pace, and what was shown meanwhile taken
  }
  // The shell's own command after the paste: once it ran, everything that
  // reached the shell before it has run too.
  std::size_t shown = session.output.size();
  // The program's end gives the title back; the shell's prompt comes after.
  ASSERT_TRUE(WaitForOutput(session, kPopTitle)) << session.output.substr(shown);
  std::size_t end = session.output.find(kPopTitle);
  for (int i = 0; i < 100 && session.output.find("$ ", end) == std::string::npos; ++i) {
    ReadOutput(session, 50);
  }
  ASSERT_NE(session.output.find("$ ", end), std::string::npos) << session.output.substr(shown);
  Type(session, "echo end-$((6*7))\r");
  ASSERT_TRUE(WaitForOutput(session, "end-42", 10000)) << session.output.substr(shown);
  int ran = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++ran;
  EXPECT_EQ(ran, 0) << "of 200 pasted commands ran in the shell";
  EndSession(session);
  std::filesystem::remove_all(folder);
}

// Under setsid the program leads a session of its own, but the terminal
// stays with the session it came from: the end waits for no key.
TEST(TerminalInput, UnderSetsidTheEndWaitsForNoKey) {
  std::string setsid = OnPath("setsid");
  if (setsid.empty()) GTEST_SKIP() << "setsid is not installed";
  PtySession session = StartOnPty({setsid, "-w", kQuadsolve}, PtyOptions{});
  ASSERT_TRUE(WaitForOutput(session, kFirstPrompt));
  Type(session, "1\r-3\r2\r");
  ASSERT_TRUE(WaitForOutput(session, "(Inactive "));
  ASSERT_TRUE(WaitForExit(session, 2000)) << "waits for a key";
  EXPECT_EQ(session.status, 0);
  EXPECT_TRUE(ModesRestored(session));
  EndSession(session);
}

// In an editor's buffer that keeps the output (INSIDE_EMACS names an
// Emacs shell, eshell or compilation buffer), the program leading its
// session on the buffer's terminal, as it does in eshell, ends at once after
// the verdict, an error and Ctrl+C. Emacs's terminal emulators are
// terminals like any other: there the end still waits for a key.
TEST(TerminalInput, InAnEditorsBufferTheEndWaitsForNoKey) {
  struct EndCase {
    const char* name;
    std::string typed;
    std::string shown;  // what shows the end has come
    int status;
  };
  const EndCase ends[] = {
      {"the verdict", "1\r-3\r2\r", "(Inactive ", 0},
      {"an error", "x\r", "Runtime error 106", 106},
      {"Ctrl+C", "1\x03", "(Inactive ", 255},
  };
  struct EditorCase {
    const char* insideEmacs;
    bool holds;
  };
  const EditorCase editors[] = {
      {"28.2,eshell", false},          {"28.2,comint", false},
      {"29.1,compile", false},         {"28.2,eshell,tramp:2.5.3", false},
      {"28.2,term:0.96", true},        {"vterm", true},
      {"", true},
  };
  for (const EditorCase& editor : editors) {
    for (const EndCase& end : ends) {
      SCOPED_TRACE(std::string(editor.insideEmacs) + ", " + end.name);
      // TERM stays xterm, so that the inactive title shows the end has come.
      PtySession session = StartOnPty(kQuadsolve, {"INSIDE_EMACS=" + std::string(editor.insideEmacs)});
      ASSERT_TRUE(WaitForOutput(session, kFirstPrompt));
      Type(session, end.typed);
      ASSERT_TRUE(WaitForOutput(session, end.shown));
      if (editor.holds) {
        // It sleeps in a wait for a key, and a key ends it.
        ASSERT_TRUE(WaitForEndlessWait(session.pid));
        EXPECT_TRUE(StillRunningAfter(session, 0));
        Type(session, " ");
      }
      ASSERT_TRUE(WaitForExit(session, 2000)) << "waits for a key";
      EXPECT_EQ(session.status, end.status);
      EXPECT_TRUE(ModesRestored(session));
      EndSession(session);
    }
  }
}

// Standard output piped through tee to the terminal, standard error the
// terminal itself: the error report and the shell's next line each start a
// row of their own, after all that was echoed, and the line end after a
// Ctrl+C goes to the terminal, not into the transcript.
TEST(TerminalInput, PipedOutputWithErrorsOnTheTerminal) {
  std::string shell = OnPath("sh");
  std::string log = testing::TempDir() + "transcript-" + std::to_string(getpid());
  struct PipedCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> keys;  // typed, then what shows they were read
    std::vector<std::string> rows;  // the rows the terminal shows from the first prompt on
    std::string transcriptEnd;
  };
  const std::string second = "Please enter the x term of the quadratic equation  ";
  const PipedCase cases[] = {
      {"a bad answer typed in one burst", {{"1\rabc\r", ""}},
       {kFirstPrompt + "1", second + "abc", "Runtime error 106 at 0001:0030.", "after"}, second + "abc\n"},
      {"a bad answer typed slowly", {{"1\r", second}, {"abc", second + "abc"}, {"\r", ""}},
       {kFirstPrompt + "1", second + "abc", "Runtime error 106 at 0001:0030.", "after"}, second + "abc\n"},
      {"Ctrl+C in the middle of a line", {{"12", kFirstPrompt + "12"}, {"\x03", ""}}, {kFirstPrompt + "12", "after"}, kFirstPrompt + "12"},
  };
  for (const PipedCase& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession session = StartOnPty(
        {shell, "-c", "'" + kQuadsolve + "' | tee '" + log + "'; echo after"}, PtyOptions{});
    ASSERT_TRUE(WaitForOutput(session, kFirstPrompt));
    for (const auto& [keys, echo] : c.keys) {
      Type(session, keys);
      if (!echo.empty()) {
        ASSERT_TRUE(WaitForOutput(session, echo));
      }
    }
    ASSERT_TRUE(WaitForExit(session));
    VtScreen screen = MakeVtScreen(80, 25);
    VtFeed(screen, session.output);
    std::vector<std::string> rows = VtRows(screen);
    std::string shown;
    for (const std::string& row : rows) shown += "|" + row + "|\n";
    std::size_t first = 0;
    while (first < rows.size() && rows[first].find("square term") == std::string::npos) ++first;
    EXPECT_EQ(rows.size() - first, c.rows.size()) << shown;
    for (std::size_t i = 0; i < c.rows.size() && first + i < rows.size(); ++i) {
      EXPECT_EQ(rows[first + i], c.rows[i]) << shown;
    }
    std::ifstream file(log, std::ios::binary);
    std::string transcript((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(transcript.ends_with(c.transcriptEnd)) << transcript;
    EndSession(session);
  }
  std::remove(log.c_str());
}

// A terminal whose echo is off when the program starts shows the typing
// itself (an editor's shell buffer, with TERM=dumb): the program echoes
// none of it, and reads the answers as typed.
TEST(TerminalInput, WhereTheTerminalEchoesNothingIsEchoedTwice) {
  std::string shell = OnPath("sh");
  PtySession session = StartOnPty({shell, "-c", "stty -echo; exec '" + kQuadsolve + "'"},
                                  PtyOptions{.environment = {"TERM=dumb"}, .asJob = true});
  ASSERT_TRUE(WaitForOutput(session, kFirstPrompt));
  Type(session, "1\r-3\r27\x7f\r");
  ASSERT_TRUE(WaitForExit(session));
  EXPECT_EQ(session.status, 0);
  const std::string rest = session.output.substr(session.output.find(kFirstPrompt));
  EXPECT_EQ(rest, kFirstPrompt + "Please enter the x term of the quadratic equation  " +
                      "Please enter the constant term of the quadratic equation  " +
                      kOneMinusThreeTwo.substr(0, kOneMinusThreeTwo.size() - 1) + "\r\n");
  EndSession(session);
}

// On such a terminal only the echo of a key is left out, and only when the
// line input echoes that key: a line typed ahead, which the terminal has
// shown already and the program never reads, takes nothing from the
// prompts and the verdict, whose characters and line ends all come.
TEST(TerminalInput, WhereTheTerminalEchoesTypedAheadKeysTakeNothingFromTheText) {
  std::string shell = OnPath("sh");
  for (const char* extra : {"The roots of this equation are 0123456789.+E-xyz\r", "9\r"}) {
    SCOPED_TRACE(extra);
    PtySession session = StartOnPty({shell, "-c", "stty -echo; exec '" + kQuadsolve + "'"},
                                    PtyOptions{.environment = {"TERM=dumb"}, .asJob = true});
    ASSERT_TRUE(WaitForOutput(session, kFirstPrompt));
    Type(session, std::string("1\r-3\r2\r") + extra);
    ASSERT_TRUE(WaitForExit(session));
    EXPECT_EQ(session.status, 0);
    const std::string rest = session.output.substr(session.output.find(kFirstPrompt));
    EXPECT_EQ(rest, kFirstPrompt + "Please enter the x term of the quadratic equation  " +
                        "Please enter the constant term of the quadratic equation  " +
                        kOneMinusThreeTwo.substr(0, kOneMinusThreeTwo.size() - 1) + "\r\n");
    EndSession(session);
  }
}

// Where the end holds for a key (the program leads its session on its
// terminal), the cursor waits at the start of a fresh row however the run
// ended: after the verdict, after Ctrl+C in the middle of typing, after an
// error.
TEST(TerminalInput, TheHoldWaitsWithTheCursorOnAFreshRow) {
  struct HoldCase {
    const char* name;
    std::string typed;  // at the first prompt
    std::string shown;  // what shows that the end has come
    int status;
  };
  const HoldCase cases[] = {
      {"the verdict", "1\r-3\r2\r", "(Inactive ", 0},
      {"Ctrl+C", "12\x03", "(Inactive ", 255},
      {"an error", "x\r", ".\r\n", 106},
  };
  for (const HoldCase& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession session = StartOnPty(kQuadsolve);
    ASSERT_TRUE(WaitForOutput(session, kFirstPrompt));
    Type(session, c.typed);
    ASSERT_TRUE(WaitForOutput(session, c.shown));
    ASSERT_TRUE(WaitForEndlessWait(session.pid));
    // What it wrote before the wait may still be on its way through the
    // terminal: it is read until the cursor is at the start of a row, or
    // for two seconds at most.
    VtScreen screen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    do {
      ReadOutput(session, 20);
      screen = MakeVtScreen(80, 25);
      VtFeed(screen, session.output);
    } while ((screen.column != 0 || screen.wrapPending) && std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(StillRunningAfter(session, 0)) << "the hold has ended before a key";
    std::vector<std::string> rows = VtRows(screen);
    EXPECT_EQ(screen.column, 0) << session.output;
    EXPECT_FALSE(screen.wrapPending);
    EXPECT_GE(screen.row, 1);
    EXPECT_LE(static_cast<int>(rows.size()), screen.row) << "the cursor's row holds text";
    Type(session, " ");
    ASSERT_TRUE(WaitForExit(session));
    EXPECT_EQ(session.status, c.status);
    EndSession(session);
  }
}

// Waiting for a key costs no processor time, and a termination or a
// hang-up ends the wait at once: during a read with the status of a closed
// console, in the hold and after an error with the status the run had.
TEST(TerminalInput, WaitingCostsNothingAndEndsWhenAsked) {
  struct WaitCase {
    const char* name;
    std::string typed;  // at the first prompt
    std::string shown;  // what shows that the wait has begun
    int status;
  };
  const WaitCase cases[] = {
      {"a read", "", kFirstPrompt, 255},
      {"the hold after the verdict", "1\r-3\r2\r", "(Inactive ", 0},
      {"the hold after Ctrl+C", "1\x03", "(Inactive ", 255},
      {"the wait after an error", "x\r", ".\r\n", 106},
  };
  for (const WaitCase& c : cases) {
    for (int signalNumber : {SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(signalNumber));
      PtySession session = StartOnPty(kQuadsolve);
      ASSERT_TRUE(WaitForOutput(session, kFirstPrompt));
      Type(session, c.typed);
      ASSERT_TRUE(WaitForOutput(session, c.shown));
      if (signalNumber == SIGTERM) {
        long long before = CpuMicroseconds(session.pid);
        usleep(2000000);
        long long used = CpuMicroseconds(session.pid) - before;
        ASSERT_GE(before, 0) << "no scheduler statistics";
        EXPECT_LT(used, 20000);
        std::printf("waiting 2 s in %s: %lld us of processor time\n", c.name, used);
      }
      kill(session.pid, signalNumber);
      ASSERT_TRUE(WaitForExit(session, 1000));
      EXPECT_EQ(session.status, c.status);
      EXPECT_TRUE(ModesRestored(session));
      EndSession(session);
    }
  }
}

TEST(TerminalInput, InvalidUtf8AndOverlongFormsNeverReachTheLine) {
  PtySession session = StartOnPty(kQuadsolve);
  ASSERT_TRUE(WaitForOutput(session, kFirstPrompt));
  Type(session, "\xc0\xaf\xe0\x80\xaf\xed\xa0\x80\xff\xfe\x80" "1\r");
  ASSERT_TRUE(WaitForOutput(session, "Please enter the x term"));
  EXPECT_NE(session.output.find(kFirstPrompt + "1\r\nPlease enter the x term"), std::string::npos);
  Type(session, "\x1b[1;");  // a sequence the terminal's end cuts off
  close(session.master);
  session.master = -1;
  ASSERT_TRUE(WaitForExit(session));
  EXPECT_EQ(session.status, 255);
  EndSession(session);
}

// Waits until the process sits in a write or in a wait for room to write
// (ppoll, or poll where the program waits for nothing else), as the system
// call it is in tells; false after 5 s.
bool WaitUntilBlockedInOutput(pid_t pid, bool pollCounts = true) {
  for (int i = 0; i < 500; ++i) {
    std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/syscall").c_str(), "r");
    long number = -1;
    if (file != nullptr) {
      if (std::fscanf(file, "%ld", &number) != 1) number = -1;
      std::fclose(file);
    }
    if (number == 1 || number == 271 || (pollCounts && number == 7)) return true;  // write, ppoll, poll
    usleep(10000);
  }
  return false;
}

// Standard output a pipe that is full and whose reader has stopped
// reading, blocking or not: a termination, a hang-up or an interrupt ends
// the program at once, with the status of a closed console.
TEST(StalledOutput, EachTerminationSignalEndsTheRunAtOnce) {
  for (bool nonBlocking : {false, true}) {
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
      SCOPED_TRACE(std::string(nonBlocking ? "O_NONBLOCK, " : "") + "signal " +
                   std::to_string(signalNumber));
      int out[2], in[2];
      ASSERT_EQ(pipe(out), 0);
      ASSERT_EQ(pipe(in), 0);
      ASSERT_GT(fcntl(out[1], F_SETPIPE_SZ, 4096), 0);
      fcntl(out[1], F_SETFL, O_NONBLOCK);
      std::string fill(4096, 'x');
      while (write(out[1], fill.data(), fill.size()) > 0) {
      }
      if (!nonBlocking) fcntl(out[1], F_SETFL, 0);
      pid_t pid = fork();
      if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        signal(SIGPIPE, SIG_DFL);
        execl(kQuadsolve.c_str(), kQuadsolve.c_str(), nullptr);
        _exit(127);
      }
      close(in[0]);
      close(out[1]);
      ASSERT_EQ(write(in[1], "1\n-3\n2\n", 8), 8);
      // The program has written what it could and waits for room.
      ASSERT_TRUE(WaitUntilBlockedInOutput(pid));
      kill(pid, signalNumber);
      int waitStatus = 0;
      pid_t done = 0;
      for (int i = 0; i < 100 && done == 0; ++i) {
        done = waitpid(pid, &waitStatus, WNOHANG);
        if (done == 0) usleep(10000);
      }
      if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &waitStatus, 0);
      }
      EXPECT_NE(done, 0) << "still blocked a second after the signal";
      EXPECT_TRUE(WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 255) << waitStatus;
      close(in[1]);
      close(out[0]);
    }
  }
}

// The same on a pseudo-terminal nobody reads, full to the brim when the
// user types: the typing is echoed into the full terminal.
TEST(StalledOutput, ATerminalNobodyReads) {
  for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signalNumber);
    PtySession session = StartOnPty(kQuadsolve, {}, true);
    ASSERT_TRUE(WaitForOutput(session, kFirstPrompt));
    int writer = open(ptsname(session.master), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    ASSERT_GE(writer, 0);
    // The terminal moves what it holds on to its reader's side a little
    // later, which makes room again: filled until it stays full.
    std::string fill(4096, 'x');
    for (int full = 0; full < 3;) {
      if (write(writer, fill.data(), fill.size()) > 0) {
        full = 0;
      } else {
        ++full;
        usleep(20000);
      }
    }
    close(writer);
    ASSERT_EQ(write(session.master, "1234", 4), 4);
    // The wait for keys is a poll: only a write or a wait for room counts.
    ASSERT_TRUE(WaitUntilBlockedInOutput(session.job, false)) << [&] {
      std::string line;
      std::FILE* file = std::fopen(("/proc/" + std::to_string(session.job) + "/syscall").c_str(), "r");
      char buffer[200] = {};
      if (file != nullptr && std::fgets(buffer, sizeof buffer, file) != nullptr) line = buffer;
      if (file != nullptr) std::fclose(file);
      return line;
    }();
    kill(session.job, signalNumber);
    // The end comes with the terminal still unread.
    int waitStatus = 0;
    pid_t done = 0;
    for (int i = 0; i < 150 && done == 0; ++i) {
      done = waitpid(session.pid, &waitStatus, WNOHANG);
      if (done == 0) usleep(10000);
    }
    ASSERT_EQ(done, session.pid) << "still blocked 1.5 s after the signal";
    session.pid = -1;
    EXPECT_TRUE(WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 255) << waitStatus;
    EXPECT_TRUE(ModesRestored(session));
    EndSession(session);
  }
}

// rxvt's Shift and Ctrl forms of the editing and function keys, each
// before a digit of the answer: none of them types anything, and every
// digit stands.
TEST(TerminalKeys, RxvtKeysLeaveTheAnswerAsTyped) {
  PtySession session = StartOnPty(kQuadsolve, {"TERM=rxvt-unicode-256color"});
  ASSERT_TRUE(WaitForOutput(session, kFirstPrompt));
  const char* keys[] = {"\x1b[7$", "\x1b[8$", "\x1b[3$", "\x1b[2$", "\x1b[5$", "\x1b[6$",
                        "\x1b[7^", "\x1b[8^", "\x1b[3^", "\x1b[2^", "\x1b[23$", "\x1b[24^"};
  // Four keys to an answer: 1234 for the x square term, then 5678 and 1234.
  const std::string prompts[] = {kFirstPrompt, "Please enter the x term of the quadratic equation  ",
                                 "Please enter the constant term of the quadratic equation  "};
  for (int line = 0; line < 3; ++line) {
    SCOPED_TRACE(line);
    std::string typed, digits;
    for (int k = 0; k < 4; ++k) {
      char digit = static_cast<char>('1' + (line * 4 + k) % 8);
      typed += std::string(keys[line * 4 + k]) + digit;
      digits += digit;
    }
    ASSERT_TRUE(WaitForOutput(session, prompts[line])) << session.output;
    Type(session, typed + "\r");
    ASSERT_TRUE(WaitForOutput(session, prompts[line] + digits + "\r\n")) << session.output;
  }
  EndSession(session);
}

// Over a slow link an arrow key's Escape and the rest of it may arrive half
// a second apart: the key still types nothing. A lone Escape followed at
// once by a digit is the Escape key, and the digit is typed.
TEST(TerminalKeys, AnEscapeSplitFromTheRestOfItsKey) {
  PtySession session = StartOnPty(kQuadsolve);
  ASSERT_TRUE(WaitForOutput(session, kFirstPrompt));
  Type(session, "1\x1b");
  ASSERT_TRUE(WaitForOutput(session, kFirstPrompt + "1"));
  usleep(350000);  // the link's delay, not a wait for the program
  Type(session, "[D\x1b" "5\r");
  ASSERT_TRUE(WaitForOutput(session, "Please enter the x term")) << session.output;
  EXPECT_NE(session.output.find(kFirstPrompt + "15\r\n"), std::string::npos) << session.output;
  EndSession(session);
}

// The title the terminal is asked to show, from the first title sequence.
std::string ShownTitle(const std::string& output) {
  std::size_t start = output.find("\x1b]0;");
  if (start == std::string::npos) return "";
  start += 4;
  return output.substr(start, output.find('\x07', start) - start);
}

struct TitleCase {
  std::string name;   // a folder in the path of a copy of the program
  bool cut;           // the path is longer than the title's 79 characters
  std::string shown;  // what the name becomes in the title
};

// Titles go only to terminals that show them and give the user's back, as
// TERM names them; the others get no title sequence at all, and the prompt
// comes as it stands.
TEST(Title, OnlyWhereTheTerminalGivesTheUsersTitleBack) {
  struct TermCase {
    std::vector<std::string> environment;
    bool titles;
  };
  const TermCase cases[] = {
      {{"TERM=xterm"}, true},
      {{"TERM=xterm-256color"}, true},
      {{"TERM=xterm-kitty"}, true},
      {{"TERM=tmux-256color"}, true},
      {{"TERM=screen-256color", "TMUX=/tmp/tmux-0/default,1,0"}, true},
      {{"TERM=alacritty"}, true},
      {{"TERM=foot"}, true},
      {{"TERM=screen", "TMUX"}, false},  // GNU screen
      {{"TERM=rxvt-unicode-256color"}, false},
      {{"TERM=st-256color"}, false},
      {{"TERM=eterm-color"}, false},  // an editor's terminal
      {{"TERM=linux"}, false},
      {{"TERM=xtermish"}, false},
  };
  for (const TermCase& c : cases) {
    SCOPED_TRACE(c.environment[0]);
    PtySession session = StartOnPty(kQuadsolve, c.environment, true);
    ASSERT_TRUE(WaitForOutput(session, kFirstPrompt));
    Type(session, "1\r-3\r2\r");
    ASSERT_TRUE(WaitForExit(session));
    EXPECT_EQ(session.status, 0);
    if (c.titles) {
      EXPECT_TRUE(session.output.starts_with(kPushTitle + "\x1b]0;"));
      EXPECT_TRUE(session.output.ends_with(kPopTitle));
    } else {
      EXPECT_TRUE(session.output.starts_with(kFirstPrompt)) << session.output;
      EXPECT_EQ(session.output.find("\x1b]"), std::string::npos);
      EXPECT_EQ(session.output.find("\x1b[2"), std::string::npos);
    }
    EndSession(session);
  }
}

TEST(Title, OddPathsNeverPutAControlCharacterInTheTitle) {
  namespace fs = std::filesystem;
  fs::path base = fs::temp_directory_path() / ("title-test-" + std::to_string(getpid()));
  const TitleCase cases[] = {
      {"evil\x1b]0;owned\x07\x1b[2J\x9b" "31m", false, "evil]0;owned[2J31m"},
      {std::string(90, 'd'), true, ""},
      {"r\xc3\xa9sultat-\xe2\x82\xac", false, "r\xc3\xa9sultat-\xe2\x82\xac"},
      // The last C1 control goes, the first character after them stays, and
      // one beyond 16 bits keeps its four bytes.
      {"c1-\xc2\x9f-nbsp-\xc2\xa0-\xf0\x90\x80\x80", false, "c1--nbsp-\xc2\xa0-\xf0\x90\x80\x80"},
  };
  for (const TitleCase& c : cases) {
    SCOPED_TRACE(c.shown);
    fs::path dir = base / c.name;
    fs::create_directories(dir);
    fs::path copy = dir / "quadsolve";
    fs::copy_file(kQuadsolve, copy, fs::copy_options::overwrite_existing);
    // The title is the program's own path, whatever the link it was started by.
    fs::path link = base / ("link\x1b[31m" + std::to_string(c.name.size()));
    fs::create_symlink(copy, link);
    PtySession session = StartOnPty(link.string());
    ASSERT_TRUE(WaitForOutput(session, kFirstPrompt));
    std::string title = ShownTitle(session.output);
    for (unsigned char ch : title) EXPECT_TRUE(ch >= 32 && ch != 127) << int{ch};
    // The title holds the path's first 79 characters.
    std::string path = RealPath(base.string()) + "/" + (c.cut ? c.name : c.shown + "/quadsolve");
    EXPECT_EQ(title, RunningTitle(path));
    EndSession(session);
  }
  fs::remove_all(base);
}

}  // namespace
