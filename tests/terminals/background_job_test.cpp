// quadsolve started in the background ("quadsolve &") and brought to the
// foreground with fg, on a pseudo-terminal: under the tests' own job-control
// shell, which holds the terminal in a line editor's modes meanwhile and
// leaves the terminal as the program leaves it, and under the real
// interactive shells that are installed, on a bare pseudo-terminal and in
// tmux (bash with its line editor, zsh, fish, dash and busybox's sh). The program must take the
// terminal's modes as they are once it is in the foreground, not the line
// editor's: its prompt shows once, the answers are echoed on their rows, and
// the shell's modes are back at the end.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/vt.h"
#include "tests/terminals/terminals.h"

namespace {

const std::string kQuadsolve = QUADSOLVE_PATH;
const std::string kJobShell = JOB_SHELL_PATH;
const std::string& kFirstPrompt = kQuadsolveFirstPrompt;
const std::string kSecondPrompt = "Please enter the x term of the quadratic equation  ";
const std::string kThirdPrompt = "Please enter the constant term of the quadratic equation  ";
const std::string kRoots = "The roots of this equation are   2.0000000000E+00   1.0000000000E+00";

// Tall enough that nothing of a run scrolls off.
constexpr int kRows = 60;

std::vector<std::string> Rows(const PtySession& session) {
  VtScreen screen = MakeVtScreen(80, kRows);
  VtFeed(screen, session.output);
  return VtRows(screen);
}

std::string Dump(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += "|" + row + "|\n";
  return text;
}

// The dialogue typed an answer at a time, each once its prompt has come:
// 1, -3 and 2.
void AnswerTheDialogue(PtySession& session) {
  ASSERT_TRUE(WaitForOutput(session, kFirstPrompt)) << Dump(Rows(session));
  Type(session, "1\r");
  ASSERT_TRUE(WaitForOutput(session, kSecondPrompt)) << Dump(Rows(session));
  Type(session, "-3\r");
  ASSERT_TRUE(WaitForOutput(session, kThirdPrompt)) << Dump(Rows(session));
  Type(session, "2\r");
  ASSERT_TRUE(WaitForOutput(session, kRoots)) << Dump(Rows(session));
}

// The dialogue's rows from its first prompt on, as the screen shows them:
// the prompt once, each answer echoed after its prompt.
void ExpectTheDialogueShownOnce(const std::vector<std::string>& rows) {
  // A row holds no trailing blanks.
  const std::string firstPrompt = kFirstPrompt.substr(0, kFirstPrompt.find_last_not_of(' ') + 1);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                          [&](const std::string& row) { return row.find(firstPrompt) != std::string::npos; }),
            1)
      << Dump(rows);
  auto first = std::find_if(rows.begin(), rows.end(),
                            [](const std::string& row) { return row.starts_with(kFirstPrompt); });
  ASSERT_NE(first, rows.end()) << Dump(rows);
  const std::vector<std::string> expected = {kFirstPrompt + "1", kSecondPrompt + "-3", kThirdPrompt + "2",
                                             kRoots};
  ASSERT_GE(rows.end() - first, static_cast<long>(expected.size())) << Dump(rows);
  EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(expected.size())), expected)
      << Dump(rows);
}

// Waits until what the terminal showed after its first from bytes holds
// text; false on timeout.
bool WaitForOutputAfter(PtySession& session, std::size_t from, const std::string& text,
                        int timeoutMs = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (session.output.find(text, from) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ReadOutput(session, 10);
  }
  return true;
}

// The program a session's shell runs, by its name: the first process of
// that session with that name, -1 while there is none.
pid_t ProgramInSession(pid_t session, const std::string& name) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream file(entry.path() / "stat");
    std::string stat;
    if (!std::getline(file, stat)) continue;
    // The name stands in parentheses and may hold blanks; the state, the
    // parent, the process group and the session follow the last ')'.
    std::size_t open = stat.find('(');
    std::size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    if (stat.substr(open + 1, close - open - 1) != name) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    long parent = 0, group = 0, sessionId = 0;
    if (rest >> state >> parent >> group >> sessionId && sessionId == session) {
      return static_cast<pid_t>(std::stol(entry.path().filename().string()));
    }
  }
  return -1;
}

char ProcessState(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(file, stat);
  std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Waits until the session's program has been stopped; its process, or -1
// on timeout.
pid_t WaitForStoppedProgram(pid_t session, const std::string& name, int timeoutMs = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t program = ProgramInSession(session, name);
    if (program > 0 && ProcessState(program) == 'T') return program;
    Pause(5);
  }
  return -1;
}

class TerminalStartedInTheBackground : public testing::Test {
 protected:
  void TearDown() override { EndSession(session); }
  PtySession session;
};

// The terminal in a line editor's modes while the program starts in the
// background; stopped there, then continued in the foreground with the
// terminal's own modes back, it takes those: the dialogue as always, and the
// terminal left in the modes it had before, which the shell does not set
// again itself.
TEST_F(TerminalStartedInTheBackground, TakesTheModesFoundInTheForeground) {
  PtyOptions options;
  options.rows = kRows;
  session = StartOnPty({kJobShell, kQuadsolve}, options);
  ASSERT_GT(session.pid, 0);
  AnswerTheDialogue(session);
  ASSERT_TRUE(WaitForExit(session)) << Dump(Rows(session));
  EXPECT_EQ(session.status, 0);
  std::vector<std::string> rows = Rows(session);
  ASSERT_FALSE(rows.empty());
  // The program was stopped in the background before it showed anything.
  EXPECT_TRUE(rows.front() == "stopped by " + std::to_string(SIGTTOU) ||
              rows.front() == "stopped by " + std::to_string(SIGTTIN))
      << Dump(rows);
  ExpectTheDialogueShownOnce(rows);
  EXPECT_EQ(rows.back(), "ended 0") << Dump(rows);
  EXPECT_TRUE(WaitForModesRestored(session)) << "the terminal's modes were not given back";
}

// A hang-up or a termination while the program is stopped in the
// background, with the continue a shell's kill sends along: it ends then
// with 255, showing nothing and leaving the terminal as it found it.
TEST_F(TerminalStartedInTheBackground, EndsOnAHangUpOrATerminationWhileStopped) {
  for (int signalNumber : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signalNumber);
    PtyOptions options;
    options.rows = kRows;
    session = StartOnPty({kJobShell, "-k", std::to_string(signalNumber), kQuadsolve}, options);
    ASSERT_GT(session.pid, 0);
    ASSERT_TRUE(WaitForExit(session)) << Dump(Rows(session));
    EXPECT_EQ(session.status, 255);
    std::vector<std::string> rows = Rows(session);
    ASSERT_EQ(rows.size(), 2u) << Dump(rows);
    EXPECT_TRUE(rows.front().starts_with("stopped by ")) << Dump(rows);
    EXPECT_EQ(rows.back(), "ended 255") << Dump(rows);
    EXPECT_TRUE(WaitForModesRestored(session));
    EndSession(session);
  }
}

struct Shell {
  const char* name;
  std::vector<std::string> command;
};

void PrintTo(const Shell& shell, std::ostream* out) { *out << shell.name; }

class TerminalStartedInTheBackgroundUnderAShell : public testing::TestWithParam<Shell> {
 protected:
  void TearDown() override {
    if (program > 0) kill(program, SIGKILL);
    EndSession(session);
  }
  PtySession session;
  pid_t program = -1;
};

// A real interactive shell: quadsolve & stops the program, fg brings it on;
// the dialogue as always, and stty then finds the shell's line editing and
// echo on.
TEST_P(TerminalStartedInTheBackgroundUnderAShell, RunsTheDialogueAfterFg) {
  std::vector<std::string> command = GetParam().command;
  command.front() = OnPath(command.front());
  if (command.front().empty()) GTEST_SKIP() << GetParam().command.front() << " is not installed";
  PtyOptions options;
  options.rows = kRows;
  options.environment = {"PS1=[$?]$ ", "HISTFILE=/dev/null", "INPUTRC=/dev/null", "ENV",
                         "PATH=" + std::filesystem::path(kQuadsolve).parent_path().string() + ":/usr/bin:/bin"};
  session = StartOnPty(command, options);
  ASSERT_GT(session.pid, 0);
  ASSERT_TRUE(WaitForOutput(session, "[0]$ ")) << session.output;
  Type(session, "quadsolve &\r");
  program = WaitForStoppedProgram(session.pid, "quadsolve");
  ASSERT_GT(program, 0) << Dump(Rows(session));
  Type(session, "fg\r");
  AnswerTheDialogue(session);
  // What is typed before the shell's prompt is back goes with the program.
  ASSERT_TRUE(WaitForOutputAfter(session, session.output.find(kRoots), "[0]$ ")) << Dump(Rows(session));
  // $? stands as typed in the command's echo, and as its value in what it
  // prints.
  Type(session, "stty -a; echo =$?=\r");
  ASSERT_TRUE(WaitForOutput(session, "=0=")) << Dump(Rows(session));
  std::vector<std::string> rows = Rows(session);
  ExpectTheDialogueShownOnce(rows);
  auto sttyRow = std::find_if(rows.begin(), rows.end(),
                              [](const std::string& row) { return row.find("stty -a") != std::string::npos; });
  ASSERT_NE(sttyRow, rows.end()) << Dump(rows);
  std::vector<std::string> flags;
  for (auto row = sttyRow + 1; row != rows.end(); ++row) {
    std::istringstream words(*row);
    for (std::string word; words >> word;) flags.push_back(word);
  }
  for (const char* flag : {"icanon", "echo"}) {
    EXPECT_NE(std::find(flags.begin(), flags.end(), flag), flags.end()) << flag << "\n" << Dump(rows);
  }
  for (const char* flag : {"-icanon", "-echo"}) {
    EXPECT_EQ(std::find(flags.begin(), flags.end(), flag), flags.end()) << flag << "\n" << Dump(rows);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shells, TerminalStartedInTheBackgroundUnderAShell,
    testing::Values(Shell{"BashWithItsLineEditor", {"bash", "--norc", "--noprofile", "-i"}},
                    Shell{"Dash", {"dash", "-i"}}),
    [](const testing::TestParamInfo<Shell>& info) { return std::string(info.param.name); });

// The five shells, each in tmux with its own line editor (where it has
// one) at its prompt, as a user runs them.
struct TmuxShell {
  const char* name;
  std::vector<std::string> command;
  std::vector<std::string> environment;  // its prompt, "[N]$ ", and no files of the user's
};

void PrintTo(const TmuxShell& shell, std::ostream* out) { *out << shell.name; }

class StartedInTheBackgroundInTmux : public testing::TestWithParam<TmuxShell> {
 protected:
  void TearDown() override { CloseShellTerminal(terminal); }
  ShellTerminal terminal;
};

std::string Trimmed(const std::string& text) { return text.substr(0, text.find_last_not_of(' ') + 1); }

// quadsolve & stops the program before it shows anything; fg brings it on:
// its prompt shows once, each answer is echoed on its prompt's row, the
// shell's prompt follows the roots, and stty then finds the terminal's line
// editing and echo on.
TEST_P(StartedInTheBackgroundInTmux, RunsTheDialogueAfterFg) {
  std::vector<std::string> command = GetParam().command;
  command.front() = OnPath(command.front());
  if (command.front().empty()) GTEST_SKIP() << GetParam().command.front() << " is not installed";
  if (const char* missing = MissingProgram(TmuxDriver())) GTEST_SKIP() << missing << " is not installed";
  std::string whyNot;
  TerminalSetup setup{&TmuxDriver(), 80, {}, command, GetParam().environment};
  ASSERT_TRUE(OpenShellTerminal(terminal, setup, whyNot)) << whyNot;
  std::filesystem::create_symlink(kQuadsolve, terminal.folder + "/quadsolve");
  TypeKeys(terminal, "quadsolve &\r");
  pid_t program = -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (std::chrono::steady_clock::now() < deadline) {
    program = ProgramIn(terminal, kQuadsolve);
    if (program > 0 && ProcessState(program) == 'T') break;
    Pause(10);
  }
  ASSERT_GT(program, 0) << Dump(ScreenRows(terminal));
  ASSERT_EQ(ProcessState(program), 'T') << Dump(ScreenRows(terminal));
  EXPECT_FALSE(WaitForScreen(terminal, "square term", 0)) << Dump(ScreenRows(terminal));
  TypeKeys(terminal, "fg\r");
  ASSERT_TRUE(WaitForScreen(terminal, "square term")) << Dump(ScreenRows(terminal));
  TypeKeys(terminal, "1\r");
  ASSERT_TRUE(WaitForScreen(terminal, "x term")) << Dump(ScreenRows(terminal));
  TypeKeys(terminal, "-3\r");
  ASSERT_TRUE(WaitForScreen(terminal, "constant")) << Dump(ScreenRows(terminal));
  TypeKeys(terminal, "2\r");
  ASSERT_TRUE(WaitForScreen(terminal, kRoots)) << Dump(ScreenRows(terminal));
  std::vector<std::string> rows;
  for (int i = 0; i < 400; ++i) {
    rows = ScreenRows(terminal);
    auto roots = std::find(rows.begin(), rows.end(), kRoots);
    if (roots != rows.end() && roots + 1 != rows.end() && (roots + 1)->starts_with("[0]$")) break;
    Pause(20);
  }
  const std::vector<std::string> expected = {kFirstPrompt + "1", kSecondPrompt + "-3", kThirdPrompt + "2",
                                             kRoots};
  auto first = std::find(rows.begin(), rows.end(), expected.front());
  ASSERT_NE(first, rows.end()) << Dump(rows);
  ASSERT_GT(rows.end() - first, static_cast<long>(expected.size())) << Dump(rows);
  EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(expected.size())), expected) << Dump(rows);
  EXPECT_TRUE(first[static_cast<long>(expected.size())].starts_with("[0]$")) << Dump(rows);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                          [](const std::string& row) {
                            return row.find(Trimmed(kFirstPrompt)) != std::string::npos;
                          }),
            1)
      << Dump(rows);
  // The shell's own modes back: its line editor keeps none of its own
  // once it runs a command.
  TypeKeys(terminal, "stty -a | tr ' ;' '\\n\\n' | grep -x -e -icanon -e icanon -e -echo -e echo | paste -sd, -\r");
  std::string flags;
  for (int i = 0; i < 400 && flags.empty(); ++i) {
    for (const std::string& row : ScreenRows(terminal)) {
      if (row.ends_with("echo") && row.find("icanon,") != std::string::npos && row.find(' ') == std::string::npos) {
        flags = row;
      }
    }
    if (flags.empty()) Pause(20);
  }
  EXPECT_EQ(flags, "icanon,echo") << Dump(ScreenRows(terminal));
}

INSTANTIATE_TEST_SUITE_P(
    Shells, StartedInTheBackgroundInTmux,
    testing::Values(TmuxShell{"Bash", {"bash", "--norc", "--noprofile", "-i"}, {"PS1=[$?]$ ", "INPUTRC=/dev/null"}},
                    TmuxShell{"Zsh", {"zsh", "-f", "-i"}, {"PS1=[%?]$ ", "PROMPT_EOL_MARK=", "ZDOTDIR={folder}"}},
                    TmuxShell{"Fish",
                              {"fish", "--no-config", "-i", "-C",
                               "set -g fish_greeting ''; function fish_prompt; printf '[%s]$ ' $status; end"},
                              {"fish_history=", "XDG_CONFIG_HOME={folder}", "XDG_DATA_HOME={folder}"}},
                    TmuxShell{"Dash", {"dash", "-i"}, {"PS1=[$?]$ ", "ENV="}},
                    TmuxShell{"BusyboxSh", {"busybox", "sh", "-i"}, {"PS1=[$?]$ ", "ENV="}}),
    [](const testing::TestParamInfo<TmuxShell>& info) { return std::string(info.param.name); });

}  // namespace
