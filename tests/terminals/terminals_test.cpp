// Both programs in the terminals people run them in: a bare pseudo-terminal,
// tmux at 40, 60, 80 and 200 columns, GNU screen, and xterm on a virtual
// display; each
// case in a fresh terminal with an interactive shell, driven with keys and
// read back from the screen and the title.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/programs.h"
#include "tests/terminals/terminals.h"

namespace {

const std::string kTimesdrill = TIMESDRILL_PATH;
const std::string kQuadsolve = QUADSOLVE_PATH;
const std::string kAfterTyping = AFTER_TYPING_PATH;
const std::string& kFirstPrompt = kQuadsolveFirstPrompt;
const std::string kOneMinusThreeTwo =
    "The roots of this equation are   2.0000000000E+00   1.0000000000E+00";


std::string Dump(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += "|" + row + "|\n";
  return text;
}

struct Case;

// One case run in one terminal, with the short commands the shell runs the
// programs by: td (timesdrill, its clock at 09:30, so 24 X 48), qs
// (quadsolve) and ahead (td once 65 keys have been typed ahead).
struct CaseRun {
  ShellTerminal& terminal;
  int width() const { return terminal.setup.columns; }
  const TerminalCan& can() const { return terminal.setup.driver->can; }
  std::vector<std::string> Rows() { return ScreenRows(terminal); }
  void Command(const std::string& line) { TypeKeys(terminal, line + "\r"); }
};

// What a case needs of the terminal beyond a shell and keys; it is run in
// every terminal that has all of it.
struct Needs {
  bool title = false;   // the title read back
  bool latin1 = false;  // the terminal in ISO-8859-1
  bool resize = false;  // the terminal resized from outside
};

struct Case {
  const char* name;
  Needs needs;
  void (*run)(CaseRun& run);
};

bool CanRun(const TerminalDriver& driver, const Needs& needs) {
  return (!needs.title || driver.can.tellTitle) && (!needs.latin1 || driver.can.runInLatin1) &&
         (!needs.resize || driver.resize != nullptr);
}

// A Backspace over the end of a row, where a narrow terminal ends the row:
// the screen reads what the program judges. Where the terminal is as wide
// as the screen, the screen's own wrap at 80 stands, and a Backspace at
// its start leaves the character above on screen.
void DrillBackspaceOverARowEnd(CaseRun& r) {
  r.Command("td");
  ASSERT_TRUE(WaitForScreen(r.terminal, "_________"));
  int rowWidth = std::min(r.width(), 80);
  std::string blanks(static_cast<std::size_t>(rowWidth - 2), ' ');
  TypeInPieces(r.terminal, blanks);
  TypeKeys(r.terminal, "19\x7f" "152\r");
  ASSERT_TRUE(WaitForPrompts(r.terminal, 2)) << Dump(r.Rows());
  std::vector<std::string> rows = r.Rows();
  std::size_t rule = RowWith(rows, "_________");
  ASSERT_LT(rule + 3, rows.size()) << Dump(rows);
  if (r.width() < 80) {
    EXPECT_EQ(rows[rule + 1], blanks + "11") << Dump(rows);
    EXPECT_EQ(rows[rule + 2], "52") << Dump(rows);
  } else {
    EXPECT_EQ(rows[rule + 1], blanks + "19") << Dump(rows);
    EXPECT_EQ(rows[rule + 2], "152") << Dump(rows);
  }
  EXPECT_EQ(rows[rule + 3], "You are correct!") << Dump(rows);
}

// quadsolve's first answer typed at the end of its prompt's row, with a
// Backspace there: the screen reads 17, and the roots are those of 17.
void SolverBackspaceAtThePromptsEnd(CaseRun& r) {
  r.Command("qs");
  ASSERT_TRUE(WaitForScreen(r.terminal, "equation"));
  TypeKeys(r.terminal, "15\x7f" "7\r");
  ASSERT_TRUE(WaitForScreen(r.terminal, "x term"));
  TypeKeys(r.terminal, "0\r");
  ASSERT_TRUE(WaitForScreen(r.terminal, "constant"));
  TypeKeys(r.terminal, "-17\r");
  ASSERT_TRUE(WaitForPrompts(r.terminal, 2));
  std::vector<std::string> lines = Unwrapped(r.Rows(), r.width());
  EXPECT_NE(RowWith(lines, kFirstPrompt + "17"), lines.size()) << Dump(lines);
  EXPECT_NE(RowWith(lines, "The roots of this equation are   1.0000000000E+00  -1.0000000000E+00"),
            lines.size())
      << Dump(lines);
}

// Standard output through cat, standard input the terminal: every line
// starts at column 0, the echo of the answer too.
void PipedThroughCat(CaseRun& r) {
  r.Command("td | cat");
  ASSERT_TRUE(WaitForScreen(r.terminal, "_________"));
  TypeKeys(r.terminal, "1152\r");
  ASSERT_TRUE(WaitForPrompts(r.terminal, 2));
  std::vector<std::string> rows = r.Rows();
  std::size_t command = RowWith(rows, "td | cat");
  const std::vector<std::string> expected = {"    24", "X   48", "_________", "1152",
                                             "You are correct!", "[0]$"};
  ASSERT_GE(rows.size(), command + 1 + expected.size()) << Dump(rows);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rows[command + 1 + i], expected[i]) << Dump(rows);
  }
}

// TERM=dumb: the title never changes, and on the pseudo-terminal, where
// every byte can be seen, none is an Escape.
void DumbTerminal(CaseRun& r) {
  std::string before = TitleOf(r.terminal);
  std::size_t start = r.terminal.session.output.size();
  r.Command("TERM=dumb td");
  ASSERT_TRUE(WaitForScreen(r.terminal, "_________"));
  EXPECT_EQ(TitleOf(r.terminal), before);
  TypeKeys(r.terminal, "1152\r");
  ASSERT_TRUE(WaitForPrompts(r.terminal, 2));
  EXPECT_NE(RowWith(r.Rows(), "You are correct!"), r.Rows().size());
  EXPECT_EQ(TitleOf(r.terminal), before);
  if (r.can().showEveryByte) {
    EXPECT_EQ(r.terminal.session.output.find('\x1b', start), std::string::npos);
  }
}

// TERM naming a terminal with no title stack (rxvt, st) or one that shows a
// title's sequence as text (an editor's terminal): the title never
// changes, the dialogue is all there, and on the pseudo-terminal no title
// sequence is sent.
void TermWithoutATitleStack(CaseRun& r) {
  for (const char* term : {"rxvt-unicode-256color", "eterm-color"}) {
    SCOPED_TRACE(term);
    std::string before = TitleOf(r.terminal);
    std::size_t start = r.terminal.session.output.size();
    int prompts = term[0] == 'r' ? 2 : 3;
    r.Command(std::string("TERM=") + term + " td");
    ASSERT_TRUE(WaitForScreen(r.terminal, "_________", 8000, prompts - 1));
    EXPECT_EQ(TitleOf(r.terminal), before);
    TypeKeys(r.terminal, "1152\r");
    ASSERT_TRUE(WaitForPrompts(r.terminal, prompts)) << Dump(r.Rows());
    EXPECT_NE(RowWith(r.Rows(), "You are correct!"), r.Rows().size());
    EXPECT_EQ(TitleOf(r.terminal), before);
    if (r.can().showEveryByte) {
      EXPECT_EQ(r.terminal.session.output.find("\x1b]", start), std::string::npos);
    }
  }
}

// From a shell the terminal stays with the shell: after the verdict and
// after an error the program ends without waiting for a key, with its
// status.
void FromAShellTheEndWaitsForNothing(CaseRun& r) {
  r.Command("qs");
  ASSERT_TRUE(WaitForScreen(r.terminal, "equation"));
  TypeKeys(r.terminal, "1\r-3\r2\r");
  ASSERT_TRUE(WaitForPrompts(r.terminal, 2));
  std::vector<std::string> rows = r.Rows();
  std::size_t prompt = RowWith(rows, "[0]$", RowWith(rows, "constant"));
  EXPECT_LT(prompt, rows.size()) << Dump(rows);
  r.Command("qs");
  ASSERT_TRUE(WaitForScreen(r.terminal, "[0]$ qs", 8000, 2)) << Dump(r.Rows());
  ASSERT_TRUE(WaitForScreen(r.terminal, "square term", 8000, 2)) << Dump(r.Rows());
  TypeKeys(r.terminal, "x\r");
  ASSERT_TRUE(WaitForScreen(r.terminal, "[106]$")) << Dump(r.Rows());
  EXPECT_NE(RowWith(r.Rows(), "Runtime error 106 at 0001:"), r.Rows().size());
}

// Ctrl+C in the middle of a typed line: the shell's prompt comes on a row
// of its own, with the status 255.
void CtrlCLeavesTheShellAFreshRow(CaseRun& r) {
  r.Command("qs");
  ASSERT_TRUE(WaitForScreen(r.terminal, "equation"));
  TypeKeys(r.terminal, "1");
  ASSERT_TRUE(WaitForScreen(r.terminal, "equation  1"));
  TypeKeys(r.terminal, "\x03");
  ASSERT_TRUE(WaitForScreen(r.terminal, "[255]$"));
  std::vector<std::string> rows = r.Rows();
  std::size_t typed = RowWith(rows, "equation  1");
  ASSERT_LT(typed + 1, rows.size()) << Dump(rows);
  EXPECT_EQ(rows[typed + 1], "[255]$") << Dump(rows);
}

// The user's title is back once the program has ended, from the
// terminal's title stack.
void FromAShellTheUsersTitleComesBack(CaseRun& r) {
  std::string before = TitleOf(r.terminal);
  r.Command("qs");
  ASSERT_TRUE(WaitForTitle(r.terminal, RunningTitle(RealPath(kQuadsolve)))) << TitleOf(r.terminal);
  TypeKeys(r.terminal, "1\r-3\r2\r");
  ASSERT_TRUE(WaitForPrompts(r.terminal, 2));
  EXPECT_TRUE(WaitForTitle(r.terminal, before)) << TitleOf(r.terminal);
}

// Run in place of the shell, the program leads the terminal's session, and
// the terminal goes when it ends: after the verdict it holds until a key
// is pressed. The program is seen asleep in a wait for a key that has no
// deadline, and the terminal is still there.
void AsSessionLeaderTheHoldWaits(CaseRun& r) {
  r.Command("exec qs");
  ASSERT_TRUE(WaitForScreen(r.terminal, "equation"));
  TypeKeys(r.terminal, "1\r-3\r2\r");
  ASSERT_TRUE(WaitForScreen(r.terminal, "The roots"));
  pid_t program = ProgramIn(r.terminal, kQuadsolve);
  ASSERT_GT(program, 0) << "no quadsolve runs in the terminal";
  EXPECT_TRUE(WaitForEndlessWait(program));
  int status = -1;
  EXPECT_FALSE(ShellEnded(r.terminal, status));
  TypeKeys(r.terminal, "k");
  ASSERT_TRUE(WaitForShellEnd(r.terminal, status));
  if (r.can().tellShellStatus) {
    EXPECT_EQ(status, 0);
  }
}

// The hold's title says the console is inactive.
void AsSessionLeaderTheHoldIsInactive(CaseRun& r) {
  r.Command("exec qs");
  ASSERT_TRUE(WaitForScreen(r.terminal, "equation"));
  TypeKeys(r.terminal, "1\r-3\r2\r");
  ASSERT_TRUE(WaitForScreen(r.terminal, "The roots"));
  EXPECT_TRUE(WaitForTitle(r.terminal, InactiveTitle(RealPath(kQuadsolve)))) << TitleOf(r.terminal);
  int status = -1;
  TypeKeys(r.terminal, "k");
  ASSERT_TRUE(WaitForShellEnd(r.terminal, status));
  if (r.can().tellShellStatus) {
    EXPECT_EQ(status, 0);
  }
}

// 64 blanks and Ctrl+C typed before the drill has written anything: the
// break is acted on at the first hand-over of output, although the
// blanks fill the key queue.
void TypedAheadBlanksThenCtrlC(CaseRun& r) {
  std::string ready = r.terminal.folder + "/ready";
  r.Command("ahead");
  struct stat status = {};
  for (int i = 0; i < 500 && stat(ready.c_str(), &status) != 0; ++i) usleep(10000);
  ASSERT_EQ(stat(ready.c_str(), &status), 0);
  TypeKeys(r.terminal, std::string(64, ' ') + "\x03");
  ASSERT_TRUE(WaitForScreen(r.terminal, "[255]$")) << Dump(r.Rows());
  std::vector<std::string> rows = r.Rows();
  std::size_t command = RowWith(rows, "$ ahead");
  // The four blanks before the first factor, then the shell.
  ASSERT_LT(command + 2, rows.size()) << Dump(rows);
  EXPECT_EQ(rows[command + 1], "") << Dump(rows);
  EXPECT_EQ(rows[command + 2], "[255]$") << Dump(rows);
}

// A paste of 14 lines into the first prompt: three answers, and nothing of
// the rest ever reaches the shell.
void APasteOfFourteenLines(CaseRun& r) {
  r.Command("qs");
  ASSERT_TRUE(WaitForScreen(r.terminal, "equation"));
  std::string paste = "1\n-3\n2\n";
  for (int i = 4; i <= 14; ++i) paste += "ne" + std::to_string(i) + "-abcdef\n";
  PasteText(r.terminal, paste);
  ASSERT_TRUE(WaitForPrompts(r.terminal, 2));
  r.Command("echo fini$((1+1))");
  ASSERT_TRUE(WaitForScreen(r.terminal, "fini2"));
  std::vector<std::string> rows = r.Rows();
  EXPECT_NE(RowWith(Unwrapped(rows, r.width()), kOneMinusThreeTwo), rows.size()) << Dump(rows);
  EXPECT_EQ(RowWith(rows, "abcdef"), rows.size()) << Dump(rows);
  EXPECT_EQ(RowWith(rows, "not found"), rows.size()) << Dump(rows);
}

// A terminal in ISO-8859-1: é comes as its byte E9, belongs to the answer
// (which makes it no number) and is echoed as E9.
void Latin1Terminal(CaseRun& r) {
  r.Command("td");
  ASSERT_TRUE(WaitForScreen(r.terminal, "_________"));
  // On the pseudo-terminal the test is the keyboard and sends the byte
  // itself; xterm sends it for the key.
  bool bytes = r.can().typeBytesAsSent;
  TypeKeys(r.terminal, bytes ? "\xE9" "1\r" : "\xC3\xA9" "1\r");
  ASSERT_TRUE(WaitForScreen(r.terminal, "[106]$")) << Dump(r.Rows());
  std::vector<std::string> rows = r.Rows();
  std::size_t rule = RowWith(rows, "_________");
  ASSERT_LT(rule + 2, rows.size()) << Dump(rows);
  // xterm prints its screen in UTF-8, whatever its own character set; had
  // the program echoed UTF-8 it would show two characters there.
  EXPECT_EQ(rows[rule + 1], bytes ? "\xE9" "1" : "\xC3\xA9" "1") << Dump(rows);
  EXPECT_TRUE(rows[rule + 2].starts_with("Runtime error 106 at 0001:")) << Dump(rows);
}

// Ctrl+Z at a prompt with a typed 1, then fg: the row is shown again on a
// fresh row, the typing goes on there, and the answer is judged as typed.
void CtrlZThenFg(CaseRun& r) {
  r.Command("qs");
  ASSERT_TRUE(WaitForScreen(r.terminal, "equation"));
  TypeKeys(r.terminal, "1");
  ASSERT_TRUE(WaitForScreen(r.terminal, "equation  1"));
  TypeKeys(r.terminal, "\x1a");
  ASSERT_TRUE(WaitForScreen(r.terminal, "[148]$")) << Dump(r.Rows());
  r.Command("fg");
  // The shell names the job, then the program shows its row again.
  ASSERT_TRUE(WaitForScreen(r.terminal, "[148]$ fg"));
  for (int i = 0; i < 200; ++i) {
    std::vector<std::string> lines = Unwrapped(r.Rows(), r.width());
    if (std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
          return line == kFirstPrompt + "1";
        }) == 2) {
      break;
    }
    usleep(20000);
  }
  std::vector<std::string> lines = Unwrapped(r.Rows(), r.width());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), kFirstPrompt + "1") << Dump(lines);
  TypeKeys(r.terminal, "\r-3\r2\r");
  // The shell's prompts: before qs, after the stop, and at the end.
  ASSERT_TRUE(WaitForPrompts(r.terminal, 3)) << Dump(r.Rows());
  lines = Unwrapped(r.Rows(), r.width());
  EXPECT_NE(RowWith(lines, kOneMinusThreeTwo), lines.size()) << Dump(lines);
  EXPECT_NE(RowWith(lines, "Please enter the x term of the quadratic equation  -3"), lines.size())
      << Dump(lines);
}

// The terminal shrunk and grown in the middle of a typed line: the line is
// drawn again at the new width, so that what the screen shows after more
// typing and Backspaces is what the program reads, down to a terminal too
// small to hold the line; whether the terminal cuts its rows again or keeps
// them as they were, the rows above the line (the shell's prompt) stay.
void ResizedMidLine(CaseRun& r) {
  struct Step {
    int columns, rows;
    std::string typed;  // after the resize
  };
  const Step steps[] = {{40, 25, "3\x7f" "4"}, {80, 25, "5\x7f\x7f" "6"}, {6, 3, "7\x7f"}, {80, 25, ""}};
  r.Command("qs");
  ASSERT_TRUE(WaitForScreen(r.terminal, "equation"));
  TypeKeys(r.terminal, "1");
  ASSERT_TRUE(WaitForScreen(r.terminal, "equation  1"));
  std::string line = "1";
  for (const Step& step : steps) {
    SCOPED_TRACE(step.columns);
    ASSERT_TRUE(ResizeTerminal(r.terminal, step.columns, step.rows));
    for (char key : step.typed) {
      if (key == '\x7f') {
        line.pop_back();
      } else {
        line += key;
      }
    }
    TypeKeys(r.terminal, step.typed);
    if (step.columns >= 40) {
      // The line's rows, joined, end with the prompt and what is held.
      std::string shown;
      for (int i = 0; i < 50 && shown.find(kFirstPrompt + line) == std::string::npos; ++i) {
        std::vector<std::string> lines = Unwrapped(r.Rows(), step.columns);
        shown = lines.empty() ? "" : lines.back();
        if (shown.find(kFirstPrompt + line) == std::string::npos) usleep(100000);
      }
      EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), kFirstPrompt.size() + line.size())),
                kFirstPrompt + line)
          << Dump(r.Rows());
    }
  }
  TypeKeys(r.terminal, "\r");
  ASSERT_TRUE(WaitForScreen(r.terminal, "x term"));
  TypeKeys(r.terminal, "0\r-" + line + "\r");
  ASSERT_TRUE(WaitForPrompts(r.terminal, 2)) << Dump(r.Rows());
  std::vector<std::string> lines = Unwrapped(r.Rows(), 80);
  EXPECT_NE(RowWith(lines, "The roots of this equation are   1.0000000000E+00  -1.0000000000E+00"),
            lines.size())
      << Dump(lines);
}

std::vector<std::string> Latin1Environment() {
  std::string locales = Latin1Locales();
  if (locales.empty()) return {};
  return {"LOCPATH=" + locales, "LC_ALL=en_US.ISO-8859-1"};
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"DrillBackspaceOverARowEnd", {}, DrillBackspaceOverARowEnd},
      {"SolverBackspaceAtThePromptsEnd", {}, SolverBackspaceAtThePromptsEnd},
      {"PipedThroughCat", {}, PipedThroughCat},
      {"DumbTerminal", {.title = true}, DumbTerminal},
      {"TermWithoutATitleStack", {.title = true}, TermWithoutATitleStack},
      {"FromAShellTheEndWaitsForNothing", {}, FromAShellTheEndWaitsForNothing},
      {"FromAShellTheUsersTitleComesBack", {.title = true}, FromAShellTheUsersTitleComesBack},
      {"CtrlCLeavesTheShellAFreshRow", {}, CtrlCLeavesTheShellAFreshRow},
      {"AsSessionLeaderTheHoldWaits", {}, AsSessionLeaderTheHoldWaits},
      {"AsSessionLeaderTheHoldIsInactive", {.title = true}, AsSessionLeaderTheHoldIsInactive},
      {"TypedAheadBlanksThenCtrlC", {}, TypedAheadBlanksThenCtrlC},
      {"APasteOfFourteenLines", {}, APasteOfFourteenLines},
      {"Latin1Terminal", {.latin1 = true}, Latin1Terminal},
      {"CtrlZThenFg", {}, CtrlZThenFg},
      {"ResizedMidLine", {.resize = true}, ResizedMidLine},
  };
  return cases;
}

struct Combination {
  TerminalSetup setup;
  std::size_t caseIndex;
};

void PrintTo(const Combination& c, std::ostream* out) {
  *out << SetupName(c.setup) << ": " << Cases()[c.caseIndex].name;
}

// Every case in every terminal, at each of its widths, that can run it.
std::vector<Combination> Combinations() {
  std::vector<Combination> all;
  for (const TerminalDriver* driver : TerminalDrivers()) {
    for (int columns : driver->widths) {
      for (std::size_t i = 0; i < Cases().size(); ++i) {
        if (CanRun(*driver, Cases()[i].needs)) all.push_back({{driver, columns, {}}, i});
      }
    }
  }
  return all;
}

// Short commands for the programs, in the terminal's own folder on its PATH.
void WriteCommands(const ShellTerminal& terminal) {
  std::string clock;
  for (const std::string& entry : FrozenClock("09:30:00")) clock += " '" + entry + "'";
  std::ofstream(terminal.folder + "/td") << "#!/bin/sh\nexec env" << clock << " '" << kTimesdrill << "'\n";
  std::ofstream(terminal.folder + "/qs") << "#!/bin/sh\nexec '" << kQuadsolve << "'\n";
  std::ofstream(terminal.folder + "/ahead")
      << "#!/bin/sh\nexec '" << kAfterTyping << "' 65 '" << terminal.folder << "/ready' td\n";
  for (const char* command : {"/td", "/qs", "/ahead"}) {
    chmod((terminal.folder + command).c_str(), 0755);
  }
}

class Terminals : public testing::TestWithParam<Combination> {
 protected:
  void TearDown() override { CloseShellTerminal(terminal); }
  static void TearDownTestSuite() { StopXtermDisplay(); }
  ShellTerminal terminal;
};

TEST_P(Terminals, Case) {
  const Combination& c = GetParam();
  const Case& kase = Cases()[c.caseIndex];
  if (const char* missing = MissingProgram(*c.setup.driver)) GTEST_SKIP() << missing << " is not installed";
  if (FrozenClock("09:30:00").empty()) GTEST_SKIP() << "faketime is not installed";
  TerminalSetup setup = c.setup;
  if (kase.needs.latin1) {
    setup.environment = Latin1Environment();
    if (setup.environment.empty()) GTEST_SKIP() << "no ISO-8859-1 locale could be made (localedef)";
  }
  std::string whyNot;
  if (!OpenShellTerminal(terminal, setup, whyNot)) {
    if (whyNot.ends_with("is not installed")) GTEST_SKIP() << whyNot;
    FAIL() << whyNot;
  }
  WriteCommands(terminal);
  CaseRun run{terminal};
  kase.run(run);
}

std::string CombinationName(const testing::TestParamInfo<Combination>& info) {
  const TerminalSetup& setup = info.param.setup;
  return setup.driver->testName + std::to_string(setup.columns) + "_" + Cases()[info.param.caseIndex].name;
}

INSTANTIATE_TEST_SUITE_P(Everywhere, Terminals, testing::ValuesIn(Combinations()), CombinationName);

}  // namespace
