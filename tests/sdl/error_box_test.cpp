// The error box a bad answer brings: a dialogue of the console, in its
// font, answered by each of its ways, and the process's end with the
// error's number.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "tests/sdl/window_support.h"

namespace {

// The error box a bad answer brings, and the console it belongs to.
class ErrorBox : public FromTheDesktop {
 protected:
  // Starts the drill at 09:30, answers it with "12x" and waits for the box.
  // False when faketime is missing.
  bool BadAnswer() {
    std::vector<std::string> clock = ClockAt("09:30:00");
    if (clock.empty()) return false;
    // The message as the terminal reports the same error on standard error.
    PipedRun piped = RunPiped(kTimesdrill, "12x\n", clock);
    EXPECT_EQ(piped.status, 106);
    message = piped.errors.substr(0, piped.errors.find('\n'));
    Start(kTimesdrill, clock);
    if (HasFatalFailure()) return true;
    screen = kProblem0930;
    screen.push_back("12x");
    Type("12x");
    ExpectScreen(screen);
    Key("Return");
    box = WaitForWindowTitled(desktop, "Error");
    EXPECT_NE(box, 0u) << "no error box";
    return true;
  }

  // The box shows text in the console's font.
  bool BoxShows(const std::string& text) {
    int x = 0, y = 0;
    for (int waited = 0; waited < 3000; waited += 50) {
      if (FindText(Screenshot(desktop, box), *glyphs, text, x, y)) return true;
      Pause(50);
    }
    return false;
  }

  // The box lies above the console in the window manager's stacking.
  bool BoxAboveConsole() {
    std::vector<Window> order = StackingOrder(desktop);
    auto boxAt = std::find(order.begin(), order.end(), box);
    auto consoleAt = std::find(order.begin(), order.end(), console);
    return boxAt != order.end() && consoleAt != order.end() && boxAt > consoleAt;
  }

  void Click(Window window, int x, int y) {
    ASSERT_TRUE(Xdotool(desktop, {"mousemove", "--window", std::to_string(window),
                                  std::to_string(x), std::to_string(y), "click", "1"}));
  }

  std::string message;               // "Runtime error 106 at 0001:...."
  std::vector<std::string> screen;   // what the console shows under the box
  Window box = 0;
};

TEST_F(ErrorBox, BelongsToTheConsoleAndShowsTheMessageInItsFont) {
  if (!BadAnswer()) GTEST_SKIP() << "faketime is not installed";
  if (HasFatalFailure() || box == 0) return;
  ASSERT_EQ(message.rfind("Runtime error 106 at 0001:", 0), 0u) << message;
  EXPECT_TRUE(BoxShows(message)) << "the box does not show " << message;
  EXPECT_TRUE(BoxShows("OK"));
  SaveScreenshot("error-box.png", box);

  // A dialogue of the console's: transient for it, modal, of its class and
  // process, centred on it.
  EXPECT_EQ(LongProperty(desktop, box, "WM_TRANSIENT_FOR"), std::vector<long>{static_cast<long>(console)});
  std::vector<std::string> states;
  for (long atom : LongProperty(desktop, box, "_NET_WM_STATE")) states.push_back(AtomName(desktop, atom));
  EXPECT_NE(std::find(states.begin(), states.end(), "_NET_WM_STATE_MODAL"), states.end());
  Atom type;
  std::vector<std::uint8_t> boxClass = Property(desktop.connection, box, "WM_CLASS", type);
  EXPECT_FALSE(boxClass.empty());
  EXPECT_EQ(boxClass, Property(desktop.connection, console, "WM_CLASS", type));
  EXPECT_EQ(LongProperty(desktop, box, "_NET_WM_PID"), std::vector<long>{program.pid});
  Geometry b = GeometryOf(desktop, box), c = GeometryOf(desktop, console);
  EXPECT_NEAR(b.x + b.width / 2, c.x + c.width / 2, 2);
  EXPECT_NEAR(b.y + b.height / 2, c.y + c.height / 2, 2);

  // The console keeps its title and its screen, is never marked inactive,
  // and takes no keys while the box waits.
  EXPECT_TRUE(StillRunningAfter(program, 300));
  EXPECT_EQ(Title(desktop, console), RunningTitle(RealPath(kTimesdrill)));
  ASSERT_TRUE(Xdotool(desktop, {"windowfocus", "--sync", std::to_string(console)}));
  Type("7");
  EXPECT_EQ(Joined(WaitForText(screen)), Joined(Padded(screen, kColumns)));  // above the box
  EXPECT_TRUE(StillRunningAfter(program, 300));

  // Moved off the console, the box leaves no ghost: the console repaints.
  ASSERT_TRUE(Xdotool(desktop, {"windowmove", "--sync", std::to_string(box), "0", "0"}));
  Geometry moved = GeometryOf(desktop, box);
  ASSERT_LT(moved.y + moved.height, c.y) << "the box still covers the console";
  ExpectScreen(screen);
  SaveScreenshot("console-under-the-box.png");
}

TEST_F(ErrorBox, StaysAboveTheConsoleAndEachWayOfAnsweringEndsWithTheErrorNumber) {
  struct Answer {
    const char* name;
    const char* key;    // typed at the box, or null
    bool clickOk;       // the OK button clicked
    bool closeBox;      // the box's close button
  };
  const Answer cases[] = {
      {"Enter", "Return", false, false},    {"Space", "space", false, false},
      {"Escape", "Escape", false, false},   {"a click on OK", nullptr, true, false},
      {"the box's close", nullptr, false, true},
  };
  for (const Answer& c : cases) {
    SCOPED_TRACE(c.name);
    if (!BadAnswer()) GTEST_SKIP() << "faketime is not installed";
    if (HasFatalFailure() || box == 0) return;
    // A click on the console leaves the box above it and reachable.
    Click(console, 20, 20);
    for (int waited = 0; !BoxAboveConsole() && waited < 3000; waited += 50) Pause(50);
    EXPECT_TRUE(BoxAboveConsole());
    EXPECT_TRUE(StillRunningAfter(program, 200));
    if (c.key != nullptr) Key(c.key);
    if (c.clickOk) {
      int x = 0, y = 0;
      ASSERT_TRUE(FindText(Screenshot(desktop, box), *glyphs, "OK", x, y));
      Click(box, x + cellWidth, y + cellHeight / 2);
    }
    if (c.closeBox) CloseButton(desktop, box);
    ASSERT_TRUE(WaitForEnd(program, 5000));
    EXPECT_EQ(program.status, 106) << program.printed;
    EXPECT_EQ(program.printed, "");  // the box was the report, not standard error
    Kill(program);
  }
}

// The session ending while the box waits: the process ends at once with the
// error's number, taking both windows with it and leaving no process behind.
TEST_F(ErrorBox, SignalsEndTheProcessAtOnceWithTheErrorNumber) {
  for (int signalNumber : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    if (!BadAnswer()) GTEST_SKIP() << "faketime is not installed";
    if (HasFatalFailure() || box == 0) return;
    pid_t group = program.pid;
    kill(program.pid, signalNumber);
    ASSERT_TRUE(WaitForEnd(program, 3000));
    EXPECT_EQ(program.status, 106) << program.printed;
    EXPECT_EQ(program.printed, "");
    EXPECT_EQ(WaitForWindowTitled(desktop, "Error", 300), 0u) << "the box is still shown";
    EXPECT_TRUE(WindowTitles(desktop).empty());
    EXPECT_EQ(kill(-group, 0), -1) << "a process of the program is left";
    Kill(program);
  }
}

// The box as taskbars and pagers see it: modal and out of the taskbar at
// once, with the console's icon.
TEST_F(ErrorBox, IsModalOutOfTheTaskbarAndHasTheConsolesIcon) {
  if (!BadAnswer()) GTEST_SKIP() << "faketime is not installed";
  if (HasFatalFailure() || box == 0) return;
  std::vector<std::string> states;
  for (long atom : LongProperty(desktop, box, "_NET_WM_STATE")) {
    states.push_back(AtomName(desktop, atom));
  }
  for (const char* state : {"_NET_WM_STATE_MODAL", "_NET_WM_STATE_SKIP_TASKBAR"}) {
    EXPECT_NE(std::find(states.begin(), states.end(), state), states.end()) << state;
  }
  std::vector<long> icon = LongProperty(desktop, box, "_NET_WM_ICON");
  EXPECT_GT(icon.size(), 2u);
  EXPECT_EQ(icon, LongProperty(desktop, console, "_NET_WM_ICON"));
}

// Enter held down after the bad answer, past the key repeat's delay: its
// repeats and its release are not answers; the next press is.
TEST_F(ErrorBox, AKeyHeldFromTheConsoleDoesNotAnswerIt) {
  std::vector<std::string> clock = ClockAt("09:30:00");
  if (clock.empty()) GTEST_SKIP() << "faketime is not installed";
  Start(kTimesdrill, clock);
  if (HasFatalFailure()) return;
  Type("12x");
  ExpectScreen({kProblem0930[0], kProblem0930[1], kProblem0930[2], "12x"});
  ASSERT_TRUE(Xdotool(desktop, {"keydown", "Return"}));
  box = WaitForWindowTitled(desktop, "Error");
  EXPECT_NE(box, 0u) << "no error box";
  // Well past the server's repeat delay (660 ms), with repeats coming.
  bool stillShown = StillRunningAfter(program, 2000);
  ASSERT_TRUE(Xdotool(desktop, {"keyup", "Return"}));
  EXPECT_TRUE(stillShown) << "the held key answered the box; status " << program.status;
  if (!stillShown) return;
  EXPECT_TRUE(StillRunningAfter(program, 300)) << "the release answered the box";
  Focus(box);
  Key("Return");
  ASSERT_TRUE(WaitForEnd(program, 5000));
  EXPECT_EQ(program.status, 106) << program.printed;
}

// Another client destroying a window of the program's (xdotool windowclose):
// the console's close in each state, and nothing printed.
TEST_F(ErrorBox, AWindowDestroyedFromOutsideIsTheConsolesClose) {
  auto destroy = [&](Window window) {
    ASSERT_TRUE(Xdotool(desktop, {"windowclose", std::to_string(window)}));
  };
  {
    SCOPED_TRACE("the console, during the read");
    Start(kTimesdrill);
    if (HasFatalFailure()) return;
    Type("5");
    destroy(console);
    ASSERT_TRUE(WaitForEnd(program, 3000));
    EXPECT_EQ(program.status, 255);
    EXPECT_EQ(program.printed, "");
    Kill(program);
  }
  {
    SCOPED_TRACE("the console, after the verdict");
    if (!StartDrillAt0930()) GTEST_SKIP() << "faketime is not installed";
    if (HasFatalFailure()) return;
    Type("1152");
    Key("Return");
    ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(RealPath(kTimesdrill))));
    destroy(console);
    ASSERT_TRUE(WaitForEnd(program, 3000));
    EXPECT_EQ(program.status, 0);
    EXPECT_EQ(program.printed, "");
    Kill(program);
  }
  for (bool boxItself : {false, true}) {
    SCOPED_TRACE(boxItself ? "the box" : "the console, with the box up");
    if (!BadAnswer()) GTEST_SKIP() << "faketime is not installed";
    if (HasFatalFailure() || box == 0) return;
    destroy(boxItself ? box : console);
    ASSERT_TRUE(WaitForEnd(program, 3000));
    EXPECT_EQ(program.status, 106);
    EXPECT_EQ(program.printed, "");
    Kill(program);
  }
}

// The box under icewm, whose minimise leaves a dialogue with no taskbar
// entry of its own.
class ErrorBoxOnIcewm : public ErrorBox {
 protected:
  DesktopOptions Options() override {
    DesktopOptions options;
    options.windowManager = false;
    return options;
  }

  void TearDown() override {
    Kill(program);
    Kill(manager);
    ErrorBox::TearDown();
  }

  bool Viewable(Window window) {
    XWindowAttributes attributes = {};
    return XGetWindowAttributes(desktop.connection, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
  }

  bool WaitForViewable(Window window, bool viewable, int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
      if (Viewable(window) == viewable) return true;
      Pause(50);
    }
    return false;
  }

  LaunchedProgram manager;  // icewm
};

// A box minimised by itself comes back: the console is never left with its
// keys held by a box that no click on the console can reach.
TEST_F(ErrorBoxOnIcewm, AMinimisedBoxComesBackAndStillTakesTheAnswer) {
  if (OnPath("icewm").empty()) GTEST_SKIP() << "icewm is not installed";
  const std::string home = TestFolder() + "/icewm-home";
  std::filesystem::create_directories(home);
  manager = Launch(desktop, OnPath("icewm"), {"HOME=" + home});
  // icewm names itself on the root window once it manages the screen.
  bool managing = false;
  for (int waited = 0; waited < 10000 && !managing; waited += 50) {
    managing = !LongProperty(desktop, DefaultRootWindow(desktop.connection),
                             "_NET_SUPPORTING_WM_CHECK").empty();
    if (!managing) Pause(50);
  }
  ASSERT_TRUE(managing) << "icewm did not start: " << manager.printed;
  if (!BadAnswer()) GTEST_SKIP() << "faketime is not installed";
  if (HasFatalFailure() || box == 0) return;
  ASSERT_TRUE(WaitForViewable(box, true, 5000));
  ASSERT_TRUE(Xdotool(desktop, {"windowminimize", std::to_string(box)}));
  Click(console, 20, 20);
  EXPECT_TRUE(WaitForViewable(box, true, 5000)) << "the box stays minimised";
  for (int waited = 0; !BoxAboveConsole() && waited < 3000; waited += 50) Pause(50);
  EXPECT_TRUE(BoxAboveConsole());
  Focus(box);
  Key("Return");
  ASSERT_TRUE(WaitForEnd(program, 5000));
  EXPECT_EQ(program.status, 106) << program.printed;
}

}  // namespace
