// The built timesdrill on a real pseudo-terminal and with pipes: the exact
// bytes the terminal receives, the exit status, and the terminal's modes.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/support/process.h"

namespace {

// Must stay above kInactive: globals in one file are initialized from top to bottom, and Title()
// reads this string while kInactive is being built.
const std::string kProgram = TIMESDRILL_PATH;

// The title the program gives itself: its path, cut to 79 characters.
std::string Title() { return RealPath(kProgram).substr(0, 79); }

// Saves the terminal's old title on its title stack before setting the new one; kPopTitle is the
// matching restore.
std::string Opening(const std::string& problem) {
  return "\x1b[22;0t\x1b]0;" + Title() + "\x07" + problem;
}

// A clock frozen at 09:30:00 draws 24 and 48, so 1152 is the right answer. The terminal receives
// \r\n where the piped run expects a bare \n.
const std::string kProblem0930 = "    24\r\nX   48\r\n_________\r\n";
const std::string kInactive = "\x1b]0;(Inactive " + Title() + ")\x07";
const std::string kPopTitle = "\x1b[23;0t";

class OnTerminal : public testing::Test {
 protected:
  // GTEST_SKIP leaves only this function, so each caller has to check IsSkipped() and return
  // before it uses a session that never started.
  void Start(const std::string& clock) {
    auto environment = FrozenClock(clock);
    if (environment.empty()) GTEST_SKIP() << "faketime is not installed";
    session = StartOnPty(kProgram, environment);
    ASSERT_GT(session.pid, 0);
  }
  // Covers tests that an ASSERT left early. In the looping tests it follows the body's own
  // EndSession, so a second call on an ended session must be harmless.
  void TearDown() override { EndSession(session); }
  PtySession session;
};

struct TypedAnswer {
  const char* name;
  std::string typed;  // what the user types after the problem
  std::string echo;   // what the terminal shows of it
};

TEST_F(OnTerminal, AnswersAsTyped) {
  // Ignored keys leave no trace in the echo, and an erased character shows as \b \b. The letter in
  // the second case is two bytes but one column, so one Backspace removes it whole and 1152
  // remains. Literals are split where a hex escape would swallow the digits after it, as with \x7f
  // and 152.
  const TypedAnswer cases[] = {
      {"plain", "1152\r", "1152\r\n"},
      {"Backspace over a UTF-8 letter", "1\xC3\xA9\x7f" "152\r", "1\xC3\xA9\b \b152\r\n"},
      {"Ctrl+H and an arrow key", "11\x1b[D" "5\b52\r", "115\b \b52\r\n"},
      {"Ctrl+Left and a lone Escape", "\x1b[1;5D" "1152\x1b\r", "1152\r\n"},
      {"LF as Enter", "1152\n", "1152\r\n"},
      // The program leads the terminal's session: no shell to suspend it to.
      {"Ctrl+Z, Ctrl+D and Ctrl+\\ ignored", "11\x1a\x04\x1c" "52\r", "1152\r\n"},
  };
  for (const TypedAnswer& c : cases) {
    SCOPED_TRACE(c.name);
    Start("09:30:00");
    if (IsSkipped()) return;
    // The underline is the last output before the read, so the echo lands after the whole problem.
    ASSERT_TRUE(WaitForOutput(session, "_________\r\n"));
    Type(session, c.typed);
    ASSERT_TRUE(WaitForOutput(session, kInactive));
    EXPECT_EQ(session.output, Opening(kProblem0930) + c.echo + "You are correct!\r\n" + kInactive);
    // The hold lasts until a key is pressed.
    EXPECT_TRUE(StillRunningAfter(session, 200));
    Type(session, "q");
    ASSERT_TRUE(WaitForExit(session));
    EXPECT_EQ(session.status, 0);
    // Nothing may stand between the two sequences, so the q that ends the hold must not be echoed.
    EXPECT_TRUE(session.output.ends_with(kInactive + kPopTitle));
    EXPECT_TRUE(ModesRestored(session));
    EndSession(session);
  }
}

// Nonzero seconds and hundredths bring the high half of the seed into play: 45 * 256 + 50 = 11570.
// The draw is 9 and 57, product 513.
TEST_F(OnTerminal, WrongAnswer) {
  Start("08:05:45.50");
  if (IsSkipped()) return;
  ASSERT_TRUE(WaitForOutput(session, "_________\r\n"));
  Type(session, "500\r");
  ASSERT_TRUE(WaitForOutput(session, kInactive));
  Type(session, " ");
  ASSERT_TRUE(WaitForExit(session));
  EXPECT_EQ(session.output, Opening("    9\r\nX   57\r\n_________\r\n") +
                                "500\r\nSorry,you are wrong.\r\nThe correct answer should be    "
                                "513\r\n" + kInactive + kPopTitle);
  EXPECT_EQ(session.status, 0);
  EXPECT_TRUE(ModesRestored(session));
}

TEST_F(OnTerminal, BadAnswerReportsError106AndWaitsForAKey) {
  Start("09:30:00");
  if (IsSkipped()) return;
  ASSERT_TRUE(WaitForOutput(session, "_________\r\n"));
  Type(session, "12x\r");
  ASSERT_TRUE(WaitForOutput(session, ".\r\n"));
  std::string shown = session.output.substr(Opening(kProblem0930).size());
  EXPECT_TRUE(shown.starts_with("12x\r\nRuntime error 106 at 0001:")) << shown;
  // The four characters after the colon may vary; only the length of the message is pinned.
  EXPECT_EQ(shown.size(), std::string("12x\r\nRuntime error 106 at 0001:0000.\r\n").size());
  EXPECT_TRUE(StillRunningAfter(session, 200));
  Type(session, "\r");
  ASSERT_TRUE(WaitForExit(session));
  EXPECT_EQ(session.status, 106);
  // The wait after a runtime error, unlike the hold after a verdict, leaves the title alone.
  EXPECT_EQ(session.output.find("Inactive"), std::string::npos);
  EXPECT_TRUE(session.output.ends_with(kPopTitle));
  EXPECT_TRUE(ModesRestored(session));
}

TEST_F(OnTerminal, CtrlCDuringTheReadEndsWith255AfterTheHold) {
  Start("09:30:00");
  if (IsSkipped()) return;
  ASSERT_TRUE(WaitForOutput(session, "_________\r\n"));
  Type(session, "11");
  // Waiting for the echo makes sure the break arrives with digits already on the row.
  ASSERT_TRUE(WaitForOutput(session, "_________\r\n11"));
  Type(session, "\x03");
  ASSERT_TRUE(WaitForOutput(session, kInactive));
  EXPECT_TRUE(StillRunningAfter(session, 200));
  Type(session, "\x03");  // in the hold any key ends it, the break key too
  ASSERT_TRUE(WaitForExit(session));
  EXPECT_EQ(session.status, 255);
  // The row the 11 was typed on is ended before the terminal is given back.
  EXPECT_EQ(session.output, Opening(kProblem0930) + "11" + kInactive + "\r\n" + kPopTitle);
  EXPECT_TRUE(ModesRestored(session));
}

TEST_F(OnTerminal, InterruptFromOutsideIsCtrlBreak) {
  Start("09:30:00");
  if (IsSkipped()) return;
  ASSERT_TRUE(WaitForOutput(session, "_________\r\n"));
  kill(session.job, SIGINT);
  ASSERT_TRUE(WaitForOutput(session, kInactive));
  Type(session, "k");
  ASSERT_TRUE(WaitForExit(session));
  EXPECT_EQ(session.status, 255);
  EXPECT_TRUE(ModesRestored(session));
}

TEST_F(OnTerminal, HangupOrTerminationDuringTheReadEndsAtOnce) {
  for (int signalNumber : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signalNumber);
    Start("09:30:00");
    if (IsSkipped()) return;
    ASSERT_TRUE(WaitForOutput(session, "_________\r\n"));
    kill(session.job, signalNumber);
    ASSERT_TRUE(WaitForExit(session));
    EXPECT_EQ(session.status, 255);
    // There is no hold title, and no added line end because nothing was typed on the row.
    EXPECT_EQ(session.output, Opening(kProblem0930) + kPopTitle);
    EXPECT_TRUE(ModesRestored(session));
    EndSession(session);
  }
}

TEST_F(OnTerminal, TheTerminalGoingAwayIsTheUsersClose) {
  Start("09:30:00");
  if (IsSkipped()) return;
  ASSERT_TRUE(WaitForOutput(session, "_________\r\n"));
  close(session.master);
  // The closed number could be reused by another file, so the session must not keep it for
  // teardown.
  session.master = -1;
  ASSERT_TRUE(WaitForExit(session));
  EXPECT_EQ(session.status, 255);  // at once: no hold on a terminal that is gone
}

// Without a terminal there are no title sequences and no hold, yet the answer is still copied into
// the output.
TEST(Piped, TranscriptAndNoWait) {
  auto environment = FrozenClock("09:30:00");
  if (environment.empty()) GTEST_SKIP() << "faketime is not installed";
  PipedRun run = RunPiped(kProgram, "1152\n", environment);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "    24\nX   48\n_________\n1152\nYou are correct!\n");
  EXPECT_EQ(run.errors, "");
}

// The clock is not frozen, so the factors vary and only the end of the output is compared.
TEST(Piped, BadAnswerReportsOnStandardError) {
  PipedRun run = RunPiped(kProgram, "one\n");
  EXPECT_EQ(run.status, 106);
  EXPECT_TRUE(run.output.ends_with("_________\none\n"));
  EXPECT_TRUE(run.errors.starts_with("Runtime error 106 at 0001:"));
  EXPECT_TRUE(run.errors.ends_with(".\n"));
}

}  // namespace
