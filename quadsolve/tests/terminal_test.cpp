// The built quadsolve on a real pseudo-terminal and with pipes: the exact
// bytes of the dialogue, the exit status, and the terminal's modes.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

// The path comes from the build as a macro. This constant must stay above kOpening and kInactive:
// within one source file such strings are initialised from top to bottom, and Title() reads this
// one.
const std::string kProgram = QUADSOLVE_PATH;
const std::string kPrompts[3] = {
    "Please enter the x square term of the quadratic equation  ",
    "Please enter the x term of the quadratic equation  ",
    "Please enter the constant term of the quadratic equation  ",
};

// The window title is the program's resolved path, cut to its first 79 characters.
std::string Title() { return RealPath(kProgram).substr(0, 79); }
// Saves the terminal's current title on its title stack, then sets the program's own; the BEL byte
// ends the title text.
const std::string kOpening = "\x1b[22;0t\x1b]0;" + Title() + "\x07";
const std::string kInactive = "\x1b]0;(Inactive " + Title() + ")\x07";
// Takes the saved title back from the stack, the counterpart of the first sequence in kOpening.
const std::string kPopTitle = "\x1b[23;0t";

// What the terminal shows of a line the program writes: a line longer than
// 80 characters goes on at the start of the next row.
std::string OnTerminal(std::string line) {
  // The double root line needs this: 47 characters of text and two fields of 17 make 81, so its
  // last character lands on the next row. Only one break is inserted, which is enough up to 160
  // characters.
  if (line.size() > 80) line.insert(80, "\r\n");
  return line + "\r\n";
}

struct Dialogue {
  const char* name;
  std::vector<std::string> typed;  // the three answers
  std::string verdict;             // the last line; empty for an error stop
  int status;
};

std::string TwoRoots(const std::string& x1, const std::string& x2) {
  return "The roots of this equation are  " + x1 + "  " + x2;
}
std::string DoubleRoot(const std::string& x) {
  // No separator is needed between the two fields, as each begins with a blank or a minus.
  return "This equation has two double roots, they are   " + x + x;
}
const std::string kNoRoot = "This equation has no real root.";

// The coefficients and d are 16-bit. For 1, 200, 1 the discriminant 39996 becomes -25540, hence no
// root, and 65537 is taken as 1. A zero a stops with 200 only if d is not negative: for 0, 200, 5
// the 40000 wraps to -25536 and the division is never reached.
const Dialogue kDialogues[] = {
    {"two roots", {"1", "-3", "2"}, TwoRoots(" 2.0000000000E+00", " 1.0000000000E+00"), 0},
    {"a double root", {"1", "2", "1"}, DoubleRoot("-1.0000000000E+00"), 0},
    {"no real root", {"1", "0", "1"}, kNoRoot, 0},
    {"a zero a", {"0", "2", "1"}, "", 200},
    {"digits of the arithmetic",
     {"1", "1", "-1"},
     TwoRoots(" 6.1803398875E-01", "-1.6180339888E+00"),
     0},
    {"d wraps to negative", {"1", "200", "1"}, kNoRoot, 0},
    {"d wraps to positive",
     {"1", "181", "1"},
     TwoRoots("-5.5250305450E-03", "-1.8099447497E+02"),
     0},
    {"the negation of b wraps", {"2", "-32768", "0"}, DoubleRoot("-8.1920000000E+03"), 0},
    {"a zero double root", {"1", "0", "0"}, DoubleRoot(" 0.0000000000E+00"), 0},
    {"a zero a with no root", {"0", "200", "5"}, kNoRoot, 0},
    {"a zero a over a zero sum", {"0", "0", "5"}, "", 200},
    {"a negative a", {"-1", "3", "-2"}, TwoRoots(" 1.0000000000E+00", " 2.0000000000E+00"), 0},
    {"a root of zero has no minus",
     {"1", "1", "0"},
     TwoRoots(" 0.0000000000E+00", "-1.0000000000E+00"),
     0},
    {"65537 is 1", {"65537", "-3", "2"}, TwoRoots(" 2.0000000000E+00", " 1.0000000000E+00"), 0},
};

class QuadsolveOnTerminal : public testing::Test {
 protected:
  void SetUp() override {
    session = StartOnPty(kProgram);
    ASSERT_GT(session.pid, 0);
  }
  void TearDown() override { EndSession(session); }

  // Answers the prompts in turn, each once it is shown; gives the transcript
  // the terminal should show so far.
  std::string Answer(const std::vector<std::string>& typed) {
    // Waiting for each prompt before typing keeps the echo behind it, so the transcript has one
    // possible order. The result ends with the last echo, without the prompt that may follow; at
    // most three answers fit kPrompts.
    std::string expected = kOpening;
    for (std::size_t i = 0; i < typed.size(); ++i) {
      expected += kPrompts[i];
      EXPECT_TRUE(WaitForOutput(session, expected)) << "prompt " << i;
      Type(session, typed[i] + "\r");
      expected += typed[i] + "\r\n";
    }
    return expected;
  }

  PtySession session;
};

TEST_F(QuadsolveOnTerminal, Dialogues) {
  for (const Dialogue& d : kDialogues) {
    SCOPED_TRACE(d.name);
    // SetUp has already started the program for the first row; each later row needs a fresh one,
    // and TearDown ends the last.
    if (&d != &kDialogues[0]) {
      EndSession(session);
      session = StartOnPty(kProgram);
    }
    std::string expected = Answer(d.typed);
    if (d.status == 0) {
      expected += OnTerminal(d.verdict) + kInactive;
      ASSERT_TRUE(WaitForOutput(session, kInactive));
      EXPECT_EQ(session.output, expected);
    } else {
      ASSERT_TRUE(WaitForOutput(session, ".\r\n"));
      // The min keeps substr from throwing when the output is shorter than expected, so the check
      // below fails with a readable message instead.
      std::string report = session.output.substr(std::min(expected.size(), session.output.size()));
      EXPECT_TRUE(report.starts_with("Runtime error 200 at 0001:")) << report;
      // Only the length of the offset is checked, four digits, not its value.
      EXPECT_EQ(report.size(), std::string("Runtime error 200 at 0001:0000.\r\n").size());
    }
    // The program holds its window after the last line and exits only on a key.
    Type(session, "\r");
    ASSERT_TRUE(WaitForExit(session));
    EXPECT_EQ(session.status, d.status);
    EXPECT_TRUE(ModesRestored(session));
  }
}

TEST_F(QuadsolveOnTerminal, ABadCoefficientStopsWith106BeforeTheLaterPrompts) {
  for (std::size_t bad = 0; bad < 3; ++bad) {
    SCOPED_TRACE(bad);
    if (bad > 0) {
      EndSession(session);
      session = StartOnPty(kProgram);
    }
    // As many good answers as come before the bad one: for bad = 2 the input is 1, 1, 1.5.
    std::vector<std::string> typed(bad, "1");
    typed.push_back("1.5");
    std::string expected = Answer(typed);
    ASSERT_TRUE(WaitForOutput(session, ".\r\n"));
    std::string report = session.output.substr(std::min(expected.size(), session.output.size()));
    EXPECT_TRUE(report.starts_with("Runtime error 106 at 0001:")) << report;
    // The third prompt has no successor, and kPrompts[3] would lie outside the array.
    if (bad < 2) {
      EXPECT_EQ(session.output.find(kPrompts[bad + 1]), std::string::npos);
    }
    Type(session, "\r");
    ASSERT_TRUE(WaitForExit(session));
    EXPECT_EQ(session.status, 106);
    EXPECT_TRUE(ModesRestored(session));
  }
}

TEST_F(QuadsolveOnTerminal, EachPromptsCheckHasItsOwnPlace) {
  std::vector<std::string> reports;
  for (std::size_t bad = 0; bad < 3; ++bad) {
    EndSession(session);
    session = StartOnPty(kProgram);
    std::vector<std::string> typed(bad, "1");
    typed.push_back("x");
    Answer(typed);
    ASSERT_TRUE(WaitForOutput(session, ".\r\n"));
    // Cut from the report's start, the strings differ only if the error number or place does, not
    // because of the differing dialogue before them.
    reports.push_back(session.output.substr(session.output.rfind("Runtime error")));
  }
  EXPECT_NE(reports[0], reports[1]);
  EXPECT_NE(reports[1], reports[2]);
}

TEST_F(QuadsolveOnTerminal, CtrlCAtTheSecondPromptEndsWith255AfterTheHold) {
  std::string expected = Answer({"1"}) + kPrompts[1];
  ASSERT_TRUE(WaitForOutput(session, expected));
  // Leaves a half-typed answer on the line when Ctrl-C arrives.
  Type(session, "-");
  Type(session, "\x03");
  ASSERT_TRUE(WaitForOutput(session, kInactive));
  // No key has been pressed yet, so the program must still be holding; the key below releases it.
  EXPECT_TRUE(StillRunningAfter(session, 200));
  Type(session, "x");
  ASSERT_TRUE(WaitForExit(session));
  EXPECT_EQ(session.status, 255);
  EXPECT_EQ(session.output.find(kPrompts[2]), std::string::npos);
  EXPECT_TRUE(ModesRestored(session));
}

TEST_F(QuadsolveOnTerminal, HangupAtTheSecondPromptEndsAtOnce) {
  std::string expected = Answer({"1"}) + kPrompts[1];
  ASSERT_TRUE(WaitForOutput(session, expected));
  // Unlike Ctrl-C, a hangup brings no hold: no key is typed here, and the exact output below has
  // no inactive title.
  kill(session.job, SIGHUP);
  ASSERT_TRUE(WaitForExit(session));
  EXPECT_EQ(session.status, 255);
  // The prompt's row is ended before the terminal is given back.
  EXPECT_EQ(session.output, expected + "\r\n" + kPopTitle);
  EXPECT_TRUE(ModesRestored(session));
}

TEST(QuadsolvePiped, TranscriptMatchesTheDialogue) {
  PipedRun run = RunPiped(kProgram, "1\n-3\n2\n");
  EXPECT_EQ(run.status, 0);
  // A pipe echoes nothing, so the answers in this output are written by the program itself. Lines
  // end in a bare newline, and no title sequences appear.
  EXPECT_EQ(run.output, kPrompts[0] + "1\n" + kPrompts[1] + "-3\n" + kPrompts[2] + "2\n" +
                            TwoRoots(" 2.0000000000E+00", " 1.0000000000E+00") + "\n");
  EXPECT_EQ(run.errors, "");
}

TEST(QuadsolvePiped, TheDoubleRootLineIsNotWrappedInAFile) {
  // The answers end in CR LF here and must be read as the plain numbers.
  PipedRun run = RunPiped(kProgram, "1\r\n2\r\n1\r\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.output.ends_with("\n" + DoubleRoot("-1.0000000000E+00") + "\n"));
}

TEST(QuadsolvePiped, DivisionByZeroIsReportedOnStandardError) {
  PipedRun run = RunPiped(kProgram, "0\n2\n1\n");
  EXPECT_EQ(run.status, 200);
  // Standard output stops after the third answer; the report goes only to the other stream.
  EXPECT_TRUE(run.output.ends_with(kPrompts[2] + "1\n"));
  EXPECT_TRUE(run.errors.starts_with("Runtime error 200 at 0001:"));
}

}  // namespace
