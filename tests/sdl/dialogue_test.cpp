// The dialogue in the console window: typed answers, the break keys, the
// user's close and the signals of a session, each ending as it should, and
// the input cursor that shows a read waiting.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/sdl/window_support.h"

namespace {

TEST_F(FromTheDesktop, DrillDialogueEndsInTheInactiveWindowUntilClosed) {
  if (!StartDrillAt0930()) GTEST_SKIP() << "faketime is not installed";
  if (IsSkipped() || HasFatalFailure()) return;
  EXPECT_EQ(Title(desktop, console), RunningTitle(RealPath(kTimesdrill)));
  ExpectScreen(kProblem0930);

  Type("1x");
  Key("BackSpace");
  Type("152");
  Key("Return");
  ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(RealPath(kTimesdrill))));
  ExpectScreen(kRightAnswer0930);
  SaveScreenshot("timesdrill-end.png");

  // The inactive window takes no typing and no break key, and stays.
  Type("99");
  Key("Return");
  Key("ctrl+c");
  EXPECT_TRUE(StillRunningAfter(program, 300));
  ExpectScreen(kRightAnswer0930);

  CloseButton(desktop, console);
  ASSERT_TRUE(WaitForEnd(program));
  EXPECT_EQ(program.status, 0) << program.printed;
  EXPECT_EQ(program.printed, "");
}

#ifdef QUADSOLVE_PATH
TEST_F(FromTheDesktop, SolverDialogueWritesBothRoots) {
  const std::string solver = QUADSOLVE_PATH;
  Start(solver);
  if (HasFatalFailure()) return;
  const std::string prompts[] = {
      "Please enter the x square term of the quadratic equation  ",
      "Please enter the x term of the quadratic equation  ",
      "Please enter the constant term of the quadratic equation  ",
  };
  ExpectScreen({prompts[0]});
  Type("1");
  Key("Return");
  Type("-3");
  Key("Return");
  Type("2");
  Key("Return");
  ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(RealPath(solver))));
  ExpectScreen({prompts[0] + "1", prompts[1] + "-3", prompts[2] + "2",
                "The roots of this equation are   2.0000000000E+00   1.0000000000E+00"});
  SaveScreenshot("quadsolve-end.png");
  CloseButton(desktop, console);
  ASSERT_TRUE(WaitForEnd(program));
  EXPECT_EQ(program.status, 0) << program.printed;
}
#endif

TEST_F(FromTheDesktop, BreakKeysDuringTheReadLeaveTheInactiveWindow) {
  struct BreakKey {
    const char* name;
    const char* keys;  // xdotool's name of the keys, or null for SIGINT from outside
  };
  const BreakKey cases[] = {
      {"Ctrl+C", "ctrl+c"},
      {"Ctrl+Break", "ctrl+Pause"},
      {"an interrupt from outside", nullptr},
  };
  for (const BreakKey& c : cases) {
    SCOPED_TRACE(c.name);
    if (!StartDrillAt0930()) GTEST_SKIP() << "faketime is not installed";
    if (HasFatalFailure()) return;
    Type("11");
    std::vector<std::string> broken = kProblem0930;
    broken.push_back("11");
    ExpectScreen(broken);
    if (c.keys != nullptr) {
      Key(c.keys);
    } else {
      kill(program.pid, SIGINT);
    }
    ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(RealPath(kTimesdrill))));
    EXPECT_TRUE(StillRunningAfter(program, 300));
    ExpectScreen(broken);  // no verdict: no later statement ran
    CloseButton(desktop, console);
    ASSERT_TRUE(WaitForEnd(program));
    EXPECT_EQ(program.status, 255) << program.printed;
    Kill(program);
  }
}

TEST_F(FromTheDesktop, ClosingDuringTheReadEndsAtOnceWithoutAnInactiveWindow) {
  struct Close {
    const char* name;
    int signalNumber;  // 0 for the close button
  };
  const Close cases[] = {
      {"the close button", 0}, {"a termination request", SIGTERM}, {"a hang-up", SIGHUP}};
  for (const Close& c : cases) {
    SCOPED_TRACE(c.name);
    Start(kTimesdrill);
    if (HasFatalFailure()) return;
    Type("5");
    if (c.signalNumber == 0) {
      CloseButton(desktop, console);
    } else {
      kill(program.pid, c.signalNumber);
    }
    ASSERT_TRUE(WaitForEnd(program, 3000));
    EXPECT_EQ(program.status, 255) << program.printed;
    EXPECT_EQ(program.printed, "");
    Kill(program);
  }
}

TEST_F(FromTheDesktop, InputCursorBlinksWhileTheReadWaitsAndFollowsTheFocus) {
  if (!StartDrillAt0930()) GTEST_SKIP() << "faketime is not installed";
  if (HasFatalFailure()) return;
  ExpectScreen(kProblem0930);
  // The input cursor marks column 0 of line 3, where the answer goes.
  Blinking focused = WatchCursor(0, 3, 1600);
  EXPECT_TRUE(focused.seenOn);
  EXPECT_TRUE(focused.seenOff);

  // Without the focus the cursor stays off for longer than a blink, once
  // the window has taken the focus's move.
  Focus(MakeOtherWindow(desktop));
  bool staysOff = false;
  for (int waited = 0; !staysOff && waited < 5000; waited += 1200) {
    staysOff = !WatchCursor(0, 3, 1200).seenOn;
  }
  EXPECT_TRUE(staysOff) << "shown without the focus";

  Focus(console);
  EXPECT_TRUE(WatchCursor(0, 3, 1200).seenOn) << "not back with the focus";

  // After the answer the cursor has moved on, and nothing waits for input.
  Type("1152");
  Key("Return");
  ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(RealPath(kTimesdrill))));
  EXPECT_FALSE(WatchCursor(0, 5, 1200).seenOn) << "shown in the inactive window";
}

// A display that goes away is the user's close of the console: during the
// run the program ends at once with 255, once inactive or with the error box
// up it ends with its stop code; no library has a word to say.
TEST_F(FromTheDesktop, ALostDisplayClosesTheConsoleInEachState) {
  struct Loss {
    const char* name;
    const char* typed;  // typed before the display goes
    int status;
  };
  const Loss cases[] = {
      {"during the read", "5", 255},
      {"after the verdict", "1152\n", 0},
      {"with the error box up", "12x\n", 106},
  };
  bool first = true;
  for (const Loss& c : cases) {
    SCOPED_TRACE(c.name);
    if (!first) {
      std::string reason;
      ASSERT_TRUE(StartDesktop(desktop, reason)) << reason;
    }
    first = false;
    if (!StartDrillAt0930()) GTEST_SKIP() << "faketime is not installed";
    if (HasFatalFailure()) return;
    ExpectScreen(kProblem0930);
    std::string typed = c.typed;
    bool enter = typed.ends_with("\n");
    if (enter) typed.pop_back();
    Type(typed);
    if (enter) Key("Return");
    if (c.status == 0) {
      ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(RealPath(kTimesdrill))));
    }
    if (c.status == 106) {
      ASSERT_NE(WaitForWindowTitled(desktop, "Error"), 0u);
    }
    std::vector<std::string> shown = kProblem0930;
    shown.push_back(typed);
    if (c.status == 0) shown.push_back("You are correct!");
    if (c.status != 106) ExpectScreen(shown);
    EXPECT_TRUE(StillRunningAfter(program, 200));
    LoseDisplay(desktop);
    ASSERT_TRUE(WaitForEnd(program, 5000));
    EXPECT_EQ(program.status, c.status) << program.printed;
    EXPECT_EQ(program.printed, "");
    Kill(program);
    StopDesktop(desktop);
  }
}

}  // namespace
