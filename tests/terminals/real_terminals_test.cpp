// Both programs in the terminals users run them in, each with bash at its
// prompt: urxvt, st, kitty and alacritty on a virtual display, Emacs' term,
// shell and eshell buffers, and ssh to a server on this machine. Each
// terminal is opened once for all its cases (the screen cleared between
// them), and driven as a user drives it: answers typed, Backspace, keys
// that type nothing, a paste, Ctrl+C, Ctrl+Z and fg, the title, a resize;
// what a case checks is what the terminal shows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/programs.h"
#include "tests/terminals/terminals.h"

namespace {

const std::string kTimesdrill = TIMESDRILL_PATH;
const std::string kQuadsolve = QUADSOLVE_PATH;
const std::string& kFirstPrompt = kQuadsolveFirstPrompt;
const std::string kSecondPrompt = "Please enter the x term of the quadratic equation  ";
const std::string kOneMinusThreeTwo =
    "The roots of this equation are   2.0000000000E+00   1.0000000000E+00";


bool Has(const std::vector<std::string>& rows, const std::string& text) {
  return RowWith(rows, text) != rows.size();
}

std::string Dump(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += "|" + row + "|\n";
  return text;
}

// The one terminal open, kept for the cases after; another terminal's
// case closes it first.
struct Shared {
  const TerminalDriver* driver = nullptr;
  std::unique_ptr<ShellTerminal> terminal;
  std::string whyNot;
};
Shared shared;

void CloseShared() {
  if (shared.terminal) CloseShellTerminal(*shared.terminal);
  shared.terminal.reset();
  shared.driver = nullptr;
}


// Short commands for the programs, in the terminal's own folder on its
// PATH: td (timesdrill, its clock at 09:30, so 24 X 48) and qs (quadsolve).
void WriteCommands(const ShellTerminal& terminal) {
  std::string clock;
  for (const std::string& entry : FrozenClock("09:30:00")) clock += " '" + entry + "'";
  std::ofstream(terminal.folder + "/td") << "#!/bin/sh\nexec env" << clock << " '" << kTimesdrill << "'\n";
  std::ofstream(terminal.folder + "/qs") << "#!/bin/sh\nexec '" << kQuadsolve << "'\n";
  for (const char* command : {"/td", "/qs"}) chmod((terminal.folder + command).c_str(), 0755);
}

// The driver's terminal, open with its shell at its prompt; null when it
// does not come up.
ShellTerminal* Open(const TerminalDriver* driver) {
  if (shared.driver != driver) {
    CloseShared();
    shared.driver = driver;
    shared.terminal = std::make_unique<ShellTerminal>();
    if (!OpenShellTerminal(*shared.terminal, {driver, driver->widths.front(), {}}, shared.whyNot)) {
      return nullptr;
    }
    WriteCommands(*shared.terminal);
  }
  return shared.whyNot.empty() ? shared.terminal.get() : nullptr;
}

struct CaseRun {
  ShellTerminal& terminal;
  const TerminalCan& can() const { return terminal.setup.driver->can; }
  std::vector<std::string> Rows() { return ScreenRows(terminal); }
  void Command(const std::string& line) { TypeKeys(terminal, line + "\r"); }
  // Whether the programs set its title: not where TERM names a terminal
  // with no title stack.
  bool TitleChanges() const {
    std::string name = terminal.setup.driver->testName;
    return can().tellTitle && name != "Urxvt" && name != "St";
  }
};

// The dialogues answered as typed, an answer at a time: quadsolve's three
// answers and its roots, then the drill's product and its verdict, each
// answer on the row of its prompt and a shell's prompt after each run.
void Answers(CaseRun& r) {
  r.Command("qs");
  ASSERT_TRUE(WaitForScreen(r.terminal, "square term")) << Dump(r.Rows());
  TypeKeys(r.terminal, "1\r");
  ASSERT_TRUE(WaitForScreen(r.terminal, "x term")) << Dump(r.Rows());
  TypeKeys(r.terminal, "-3\r");
  ASSERT_TRUE(WaitForScreen(r.terminal, "constant")) << Dump(r.Rows());
  TypeKeys(r.terminal, "2\r");
  ASSERT_TRUE(WaitForPrompts(r.terminal, 2)) << Dump(r.Rows());
  r.Command("td");
  ASSERT_TRUE(WaitForScreen(r.terminal, "_________")) << Dump(r.Rows());
  TypeKeys(r.terminal, "1152\r");
  ASSERT_TRUE(WaitForPrompts(r.terminal, 3)) << Dump(r.Rows());
  std::vector<std::string> rows = Unwrapped(r.Rows(), 80);
  EXPECT_TRUE(Has(rows, kFirstPrompt + "1")) << Dump(rows);
  EXPECT_TRUE(Has(rows, kSecondPrompt + "-3")) << Dump(rows);
  std::size_t roots = RowWith(rows, kOneMinusThreeTwo);
  ASSERT_LT(roots + 1, rows.size()) << Dump(rows);
  EXPECT_TRUE(rows[roots + 1].starts_with("[0]$")) << Dump(rows);
  std::size_t rule = RowWith(rows, "_________");
  ASSERT_LT(rule + 3, rows.size()) << Dump(rows);
  EXPECT_EQ(rows[rule - 2], "    24") << Dump(rows);
  EXPECT_EQ(rows[rule - 1], "X   48") << Dump(rows);
  EXPECT_EQ(rows[rule + 1], "1152") << Dump(rows);
  EXPECT_EQ(rows[rule + 2], "You are correct!") << Dump(rows);
  EXPECT_TRUE(rows[rule + 3].starts_with("[0]$")) << Dump(rows);
}

// Backspace in both programs: what the screen shows is what is judged.
void Backspace(CaseRun& r) {
  r.Command("qs");
  ASSERT_TRUE(WaitForScreen(r.terminal, "square term")) << Dump(r.Rows());
  TypeKeys(r.terminal, "15\x7f" "7\r");
  ASSERT_TRUE(WaitForScreen(r.terminal, "x term")) << Dump(r.Rows());
  TypeKeys(r.terminal, "0\r");
  ASSERT_TRUE(WaitForScreen(r.terminal, "constant")) << Dump(r.Rows());
  TypeKeys(r.terminal, "-17\r");
  ASSERT_TRUE(WaitForPrompts(r.terminal, 2)) << Dump(r.Rows());
  r.Command("td");
  ASSERT_TRUE(WaitForScreen(r.terminal, "_________")) << Dump(r.Rows());
  TypeKeys(r.terminal, "119\x7f\x7f" "152\r");
  ASSERT_TRUE(WaitForPrompts(r.terminal, 3)) << Dump(r.Rows());
  std::vector<std::string> rows = Unwrapped(r.Rows(), 80);
  EXPECT_TRUE(Has(rows, kFirstPrompt + "17")) << Dump(rows);
  EXPECT_TRUE(Has(rows, "The roots of this equation are   1.0000000000E+00  -1.0000000000E+00")) << Dump(rows);
  std::size_t rule = RowWith(rows, "_________");
  ASSERT_LT(rule + 2, rows.size()) << Dump(rows);
  EXPECT_EQ(rows[rule + 1], "1152") << Dump(rows);
  EXPECT_EQ(rows[rule + 2], "You are correct!") << Dump(rows);
}

// Arrow, Home, Page, function keys and Tab in the middle of an answer type
// nothing, in both programs: the row reads the digits alone, and they are
// judged.
void KeysThatTypeNothing(CaseRun& r) {
  const std::vector<std::string> keys = {"Left", "Up",  "Home", "End", "Prior", "F1",
                                         "F5",   "F12", "Tab",  "Down", "Right"};
  r.Command("qs");
  ASSERT_TRUE(WaitForScreen(r.terminal, "square term")) << Dump(r.Rows());
  TypeKeys(r.terminal, "1");
  PressKeys(r.terminal, keys);
  TypeKeys(r.terminal, "\r");
  ASSERT_TRUE(WaitForScreen(r.terminal, "x term")) << Dump(r.Rows());
  TypeKeys(r.terminal, "-3\r2\r");
  ASSERT_TRUE(WaitForPrompts(r.terminal, 2)) << Dump(r.Rows());
  r.Command("td");
  ASSERT_TRUE(WaitForScreen(r.terminal, "_________")) << Dump(r.Rows());
  TypeKeys(r.terminal, "11");
  PressKeys(r.terminal, keys);
  TypeKeys(r.terminal, "52\r");
  ASSERT_TRUE(WaitForPrompts(r.terminal, 3)) << Dump(r.Rows());
  std::vector<std::string> rows = Unwrapped(r.Rows(), 80);
  EXPECT_TRUE(Has(rows, kFirstPrompt + "1")) << Dump(rows);
  EXPECT_TRUE(Has(rows, kOneMinusThreeTwo)) << Dump(rows);
  std::size_t rule = RowWith(rows, "_________");
  ASSERT_LT(rule + 2, rows.size()) << Dump(rows);
  EXPECT_EQ(rows[rule + 1], "1152") << Dump(rows);
  EXPECT_EQ(rows[rule + 2], "You are correct!") << Dump(rows);
}

// A paste of 20 lines into the first prompt: three answers, the prompts
// and the roots written whole, and nothing of the rest ever reaches the
// shell (where the terminal echoes, nothing of it shows either).
void APaste(CaseRun& r) {
  r.Command("qs");
  ASSERT_TRUE(WaitForScreen(r.terminal, "square term")) << Dump(r.Rows());
  std::string paste = "1\n-3\n2\n";
  for (int i = 4; i <= 20; ++i) paste += "ne" + std::to_string(i) + "-abcdefghijklmnop\n";
  PasteText(r.terminal, paste);
  ASSERT_TRUE(WaitForPrompts(r.terminal, 2)) << Dump(r.Rows());
  r.Command("printf 'fini%d\\n' 2");
  ASSERT_TRUE(WaitForScreen(r.terminal, "fini2")) << Dump(r.Rows());
  std::vector<std::string> rows = Unwrapped(r.Rows(), 80);
  EXPECT_TRUE(Has(rows, kOneMinusThreeTwo)) << Dump(rows);
  EXPECT_TRUE(Has(rows, kSecondPrompt.substr(0, kSecondPrompt.size() - 2))) << Dump(rows);
  EXPECT_TRUE(Has(rows, "Please enter the constant term of the quadratic equation")) << Dump(rows);
  EXPECT_FALSE(Has(rows, "not found")) << Dump(rows);
  if (!r.can().keepsTyping) {
    EXPECT_FALSE(Has(rows, "abcdef")) << Dump(rows);
  }
}

// The same in the drill: a paste of its answer and 19 lines more.
void APasteInTheDrill(CaseRun& r) {
  r.Command("td");
  ASSERT_TRUE(WaitForScreen(r.terminal, "_________")) << Dump(r.Rows());
  std::string paste = "1152\n";
  for (int i = 2; i <= 20; ++i) paste += "ne" + std::to_string(i) + "-abcdefghijklmnop\n";
  PasteText(r.terminal, paste);
  ASSERT_TRUE(WaitForPrompts(r.terminal, 2)) << Dump(r.Rows());
  r.Command("printf 'fini%d\\n' 2");
  ASSERT_TRUE(WaitForScreen(r.terminal, "fini2")) << Dump(r.Rows());
  std::vector<std::string> rows = r.Rows();
  EXPECT_TRUE(Has(rows, "You are correct!")) << Dump(rows);
  EXPECT_FALSE(Has(rows, "not found")) << Dump(rows);
  if (!r.can().keepsTyping) {
    std::size_t rule = RowWith(rows, "_________");
    ASSERT_LT(rule + 2, rows.size()) << Dump(rows);
    EXPECT_EQ(rows[rule + 1], "1152") << Dump(rows);
    EXPECT_EQ(rows[rule + 2], "You are correct!") << Dump(rows);
    EXPECT_FALSE(Has(rows, "abcdef")) << Dump(rows);
  }
}

// Ctrl+C (in an editor's buffer its interrupt) ends either program with
// 255, and the shell's prompt comes on a fresh row.
void CtrlC(CaseRun& r) {
  r.Command("qs");
  ASSERT_TRUE(WaitForScreen(r.terminal, "square term")) << Dump(r.Rows());
  // What is typed in an editor's buffer stays there until Enter sends it.
  if (!r.can().keepsTyping) {
    TypeKeys(r.terminal, "1");
    ASSERT_TRUE(WaitForScreen(r.terminal, "equation  1")) << Dump(r.Rows());
  }
  TypeKeys(r.terminal, "\x03");
  ASSERT_TRUE(WaitForScreen(r.terminal, "[255]$")) << Dump(r.Rows());
  r.Command("td");
  ASSERT_TRUE(WaitForScreen(r.terminal, "_________")) << Dump(r.Rows());
  if (!r.can().keepsTyping) {
    TypeKeys(r.terminal, "11");
    ASSERT_TRUE(WaitForScreen(r.terminal, "11")) << Dump(r.Rows());
  }
  TypeKeys(r.terminal, "\x03");
  ASSERT_TRUE(WaitForScreen(r.terminal, "[255]$", 8000, 2)) << Dump(r.Rows());
  std::vector<std::string> rows = r.Rows();
  std::size_t typed = RowWith(rows, "square term");
  ASSERT_LT(typed + 1, rows.size()) << Dump(rows);
  EXPECT_TRUE(rows[typed + 1].starts_with("[255]$")) << Dump(rows);
  std::size_t rule = RowWith(rows, "_________");
  if (r.can().keepsTyping) {
    // Emacs' shell marks where it interrupted with two blanks (and the
    // keys' names, which a command sent from outside has none of).
    ASSERT_LT(rule + 1, rows.size()) << Dump(rows);
    EXPECT_TRUE(rows[rule + 1].starts_with("[255]$") || rows[rule + 1].starts_with("  [255]$")) << Dump(rows);
  } else {
    ASSERT_LT(rule + 2, rows.size()) << Dump(rows);
    EXPECT_EQ(rows[rule + 1], "11") << Dump(rows);
    EXPECT_TRUE(rows[rule + 2].starts_with("[255]$")) << Dump(rows);
  }
}

// Ctrl+Z at the first prompt, then fg: the shell's prompt in between, and
// the answers judged after; where the terminal echoes, the typed 1 is
// shown again on a fresh row and typing goes on there; where the title
// changes, the user's is back while the program is stopped.
void CtrlZThenFg(CaseRun& r) {
  std::string before = TitleOf(r.terminal);
  std::string running = RunningTitle(RealPath(kQuadsolve));
  r.Command("qs");
  ASSERT_TRUE(WaitForScreen(r.terminal, "square term")) << Dump(r.Rows());
  bool echoes = !r.can().keepsTyping;
  if (echoes) {
    TypeKeys(r.terminal, "1");
    ASSERT_TRUE(WaitForScreen(r.terminal, "equation  1")) << Dump(r.Rows());
  }
  if (r.TitleChanges()) {
    ASSERT_TRUE(WaitForTitle(r.terminal, running)) << TitleOf(r.terminal);
  }
  TypeKeys(r.terminal, "\x1a");
  ASSERT_TRUE(WaitForScreen(r.terminal, "[148]$")) << Dump(r.Rows());
  if (r.TitleChanges()) {
    EXPECT_TRUE(WaitForTitle(r.terminal, before)) << TitleOf(r.terminal);
  }
  r.Command("fg");
  ASSERT_TRUE(WaitForScreen(r.terminal, "[148]$ fg")) << Dump(r.Rows());
  if (echoes) {
    ASSERT_TRUE(WaitForScreen(r.terminal, kFirstPrompt + "1", 8000, 2)) << Dump(r.Rows());
    std::vector<std::string> rows = r.Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), kFirstPrompt + "1") << Dump(rows);
    TypeKeys(r.terminal, "\r");
  } else {
    ASSERT_TRUE(WaitForScreen(r.terminal, "square term", 8000, 2)) << Dump(r.Rows());
    TypeKeys(r.terminal, "1\r");
  }
  if (r.TitleChanges()) {
    EXPECT_TRUE(WaitForTitle(r.terminal, running)) << TitleOf(r.terminal);
  }
  ASSERT_TRUE(WaitForScreen(r.terminal, "x term")) << Dump(r.Rows());
  TypeKeys(r.terminal, "-3\r");
  ASSERT_TRUE(WaitForScreen(r.terminal, "constant")) << Dump(r.Rows());
  TypeKeys(r.terminal, "2\r");
  ASSERT_TRUE(WaitForPrompts(r.terminal, 3)) << Dump(r.Rows());
  std::vector<std::string> rows = Unwrapped(r.Rows(), 80);
  EXPECT_TRUE(Has(rows, kOneMinusThreeTwo)) << Dump(rows);
  EXPECT_TRUE(Has(rows, kSecondPrompt + "-3")) << Dump(rows);
}

// The title while either program runs and after: the program's path, then
// the user's title from the terminal's stack; where TERM names a terminal
// with no title stack, the title never changes.
void Title(CaseRun& r) {
  std::string before = TitleOf(r.terminal);
  r.Command("qs");
  ASSERT_TRUE(WaitForScreen(r.terminal, "square term")) << Dump(r.Rows());
  if (r.TitleChanges()) {
    EXPECT_TRUE(WaitForTitle(r.terminal, RunningTitle(RealPath(kQuadsolve)))) << TitleOf(r.terminal);
  } else {
    EXPECT_EQ(TitleOf(r.terminal), before);
  }
  TypeKeys(r.terminal, "1\r");
  ASSERT_TRUE(WaitForScreen(r.terminal, "x term")) << Dump(r.Rows());
  TypeKeys(r.terminal, "-3\r2\r");
  ASSERT_TRUE(WaitForPrompts(r.terminal, 2)) << Dump(r.Rows());
  EXPECT_TRUE(WaitForTitle(r.terminal, before)) << TitleOf(r.terminal);
  r.Command("td");
  ASSERT_TRUE(WaitForScreen(r.terminal, "_________")) << Dump(r.Rows());
  if (r.TitleChanges()) {
    EXPECT_TRUE(WaitForTitle(r.terminal, RunningTitle(RealPath(kTimesdrill)))) << TitleOf(r.terminal);
  } else {
    EXPECT_EQ(TitleOf(r.terminal), before);
  }
  TypeKeys(r.terminal, "1152\r");
  ASSERT_TRUE(WaitForPrompts(r.terminal, 3)) << Dump(r.Rows());
  EXPECT_TRUE(WaitForTitle(r.terminal, before)) << TitleOf(r.terminal);
}

// The terminal narrowed to 40 columns and widened again in the middle of a
// typed answer: the line is drawn again at each width, so that what the
// screen shows after more typing and a Backspace is what is judged.
void Resize(CaseRun& r) {
  r.Command("qs");
  ASSERT_TRUE(WaitForScreen(r.terminal, "square term")) << Dump(r.Rows());
  TypeKeys(r.terminal, "1");
  ASSERT_TRUE(WaitForScreen(r.terminal, "equation  1")) << Dump(r.Rows());
  struct Step {
    int columns;
    std::string typed, line;
  };
  for (const Step& step : {Step{40, "2", "12"}, Step{80, "\x7f" "3", "13"}}) {
    SCOPED_TRACE(step.columns);
    ASSERT_TRUE(ResizeTerminal(r.terminal, step.columns, 25));
    TypeKeys(r.terminal, step.typed);
    std::string want = kFirstPrompt + step.line;
    std::string shown;
    for (int i = 0; i < 100 && !shown.ends_with(want); ++i) {
      std::vector<std::string> lines = Unwrapped(r.Rows(), step.columns);
      shown = lines.empty() ? "" : lines.back();
      if (!shown.ends_with(want)) usleep(50000);
    }
    EXPECT_TRUE(shown.ends_with(want)) << Dump(r.Rows());
  }
  TypeKeys(r.terminal, "\r");
  ASSERT_TRUE(WaitForScreen(r.terminal, "x term")) << Dump(r.Rows());
  TypeKeys(r.terminal, "0\r-169\r");
  // A terminal that wraps its rows again when resized (urxvt, kitty) may
  // have scrolled the rows above the line out of sight.
  const std::string roots = "The roots of this equation are   3.6055512755E+00  -3.6055512755E+00";
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (int i = 0; i < 400; ++i) {
    lines = Unwrapped(r.Rows(), 80);
    at = RowWith(lines, roots);
    if (at + 1 < lines.size() && lines[at + 1].starts_with("[0]$")) break;
    usleep(20000);
  }
  ASSERT_LT(at + 1, lines.size()) << Dump(lines);
  EXPECT_TRUE(lines[at - 1].starts_with("Please enter the constant term")) << Dump(lines);
  EXPECT_TRUE(lines[at + 1].starts_with("[0]$")) << Dump(lines);
}

struct Case {
  const char* name;
  bool (*canRun)(const TerminalDriver& driver);
  void (*run)(CaseRun& run);
};

bool Always(const TerminalDriver&) { return true; }
// In an editor's buffer the keys move about the buffer.
bool KeysGoToTheProgram(const TerminalDriver& driver) { return !driver.can.keepsTyping; }
bool HasJobControl(const TerminalDriver& driver) { return driver.can.jobControl; }
bool TellsTitle(const TerminalDriver& driver) { return driver.can.tellTitle; }
bool Resizes(const TerminalDriver& driver) { return driver.resize != nullptr; }

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"Answers", Always, Answers},
      {"Backspace", Always, Backspace},
      {"KeysThatTypeNothing", KeysGoToTheProgram, KeysThatTypeNothing},
      {"APaste", Always, APaste},
      {"APasteInTheDrill", Always, APasteInTheDrill},
      {"CtrlC", Always, CtrlC},
      {"CtrlZThenFg", HasJobControl, CtrlZThenFg},
      {"Title", TellsTitle, Title},
      {"Resize", Resizes, Resize},
  };
  return cases;
}

struct Combination {
  const TerminalDriver* driver;
  std::size_t caseIndex;
};

void PrintTo(const Combination& c, std::ostream* out) { *out << c.driver->name << ": " << Cases()[c.caseIndex].name; }

std::vector<Combination> Combinations() {
  std::vector<Combination> all;
  for (const TerminalDriver* driver : RealTerminalDrivers()) {
    for (std::size_t i = 0; i < Cases().size(); ++i) {
      if (Cases()[i].canRun(*driver)) all.push_back({driver, i});
    }
  }
  return all;
}

class RealTerminals : public testing::TestWithParam<Combination> {
 protected:
  static void TearDownTestSuite() {
    CloseShared();
    StopXtermDisplay();
  }
};

TEST_P(RealTerminals, Case) {
  const Combination& c = GetParam();
  if (const char* missing = MissingProgram(*c.driver)) GTEST_SKIP() << missing << " is not installed";
  if (FrozenClock("09:30:00").empty()) GTEST_SKIP() << "faketime is not installed";
  ShellTerminal* terminal = Open(c.driver);
  if (terminal == nullptr) {
    if (shared.whyNot.ends_with("is not installed")) GTEST_SKIP() << shared.whyNot;
    FAIL() << shared.whyNot;
  }
  // A case that failed may have left a program running.
  for (const std::string& program : {kQuadsolve, kTimesdrill}) {
    pid_t left = ProgramIn(*terminal, program);
    if (left <= 0) continue;
    kill(left, SIGKILL);
    TypeKeys(*terminal, "stty sane\x0a");
  }
  ASSERT_TRUE(ClearTerminal(*terminal)) << Dump(ScreenRows(*terminal));
  CaseRun run{*terminal};
  Cases()[c.caseIndex].run(run);
}

std::string CombinationName(const testing::TestParamInfo<Combination>& info) {
  return std::string(info.param.driver->testName) + "_" + Cases()[info.param.caseIndex].name;
}

INSTANTIATE_TEST_SUITE_P(Each, RealTerminals, testing::ValuesIn(Combinations()), CombinationName);

}  // namespace
