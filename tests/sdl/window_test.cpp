// The programs started from the desktop: each gets a console window of its
// own on a virtual X server, and is driven with the keyboard, the close
// button and signals as a user and the session would. The screen is read
// back from the window's pixels, cell by cell.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <grp.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/desktop.h"
#include "tests/sdl/glyphs.h"

#include <X11/Xutil.h>  // after the test headers: its macros would clash with them

namespace {

const std::string kTimesdrill = TIMESDRILL_PATH;
const std::string kArtifacts = ARTIFACT_DIR;

constexpr int kColumns = 80;
constexpr int kLines = 25;

// The drill at 09:30:00 asks for 24 x 48.
const std::vector<std::string> kProblem0930 = {"    24", "X   48", "_________"};
// The screen once 1152 is given at 09:30.
const std::vector<std::string> kRightAnswer0930 = {"    24", "X   48", "_________", "1152",
                                                   "You are correct!"};

std::string InactiveTitle(const std::string& program) {
  return "(Inactive " + RealPath(program).substr(0, 79) + ")";
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "|" + line + "|\n";
  return text;
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Lines padded with blanks to columns, as a screen of that width shows them.
std::vector<std::string> Padded(std::vector<std::string> lines, int columns) {
  for (std::string& line : lines) line.resize(static_cast<std::size_t>(columns), ' ');
  return lines;
}

class FromTheDesktop : public testing::Test {
 protected:
  void SetUp() override {
    // Skipped where a program the desktop needs is not installed; a desktop
    // that is there and does not come up is a failure.
    std::string reason;
    if (!StartDesktop(desktop, reason, Options())) {
      if (reason.find("not installed") != std::string::npos) GTEST_SKIP() << reason;
      FAIL() << reason;
    }
    ASSERT_FALSE(KnownFontSizes(reason).sizes.empty()) << reason;
  }

  void TearDown() override {
    Kill(program);
    StopDesktop(desktop);
  }

  // The screen of the desktop the test runs on.
  virtual DesktopOptions Options() { return {}; }

  // Counts, from now on, the windows any client makes on the desktop.
  void WatchWindowsMade() {
    XSelectInput(desktop.connection, DefaultRootWindow(desktop.connection), SubstructureNotifyMask);
    XSync(desktop.connection, True);
  }

  // How many windows were made since the last look.
  int WindowsMade() {
    XSync(desktop.connection, False);
    int made = 0;
    while (XPending(desktop.connection) > 0) {
      XEvent event;
      XNextEvent(desktop.connection, &event);
      if (event.type == CreateNotify) ++made;
    }
    return made;
  }

  // What every run gets: the libraries' own leaks at exit are not reported
  // against the program. Under the frozen clock the leak check must not
  // symbolize: the clock library's file functions fail once its own exit
  // handlers have run, and abort the check.
  static std::vector<std::string> Environment(std::vector<std::string> extra = {}) {
    bool frozen = false;
    for (const std::string& entry : extra) frozen = frozen || entry.starts_with("FAKETIME=");
    extra.push_back(
        std::string("LSAN_OPTIONS=suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0") +
        (frozen ? ":symbolize=0" : ""));
    return extra;
  }

  // The clock frozen at hh:mm:ss for the drill; the monotonic clock that
  // the window's timing uses keeps running. Empty when faketime is missing.
  static std::vector<std::string> ClockAt(const std::string& time) {
    std::vector<std::string> clock = FrozenClock(time);
    if (!clock.empty()) clock.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
    return clock;
  }

  // The drill with its clock frozen at 09:30:00. False when faketime is
  // missing.
  bool StartDrillAt0930(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> environment = ClockAt("09:30:00");
    if (environment.empty()) return false;
    environment.insert(environment.end(), extra.begin(), extra.end());
    Start(kTimesdrill, environment);
    return true;
  }

  // Starts the program as the desktop's menu does, waits for its console
  // window with the keyboard focus, and learns the size its font is drawn
  // at from the first line it shows.
  void Start(const std::string& path, const std::vector<std::string>& extra = {}) {
    program = Launch(desktop, path, Environment(extra));
    ASSERT_GT(program.pid, 0);
    console = WaitForWindowOf(desktop, program.pid);
    ASSERT_NE(console, 0u) << "no console window; the program printed: " << program.printed;
    glyphs = nullptr;
    for (int waited = 0; glyphs == nullptr && waited < 5000; waited += 50) {
      Picture first = Screenshot(desktop, console);
      glyphs = DetectGlyphs(first, 8);
      if (glyphs == nullptr) Pause(50);
    }
    if (glyphs == nullptr) {
      mkdir(kArtifacts.c_str(), 0755);
      WritePng(ScreenshotOfScreen(desktop), kArtifacts + "/no-text-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name() + ".png");
    }
    ASSERT_NE(glyphs, nullptr) << "no line of text in the window's font at its top left";
    cellWidth = glyphs->cellWidth;
    cellHeight = glyphs->cellHeight;
    Focus(console);
  }

  void Focus(Window window) {
    ASSERT_TRUE(Xdotool(desktop, {"windowactivate", "--sync", std::to_string(window)}));
    ASSERT_TRUE(Xdotool(desktop, {"windowfocus", "--sync", std::to_string(window)}));
  }
  void Type(const std::string& text) {
    ASSERT_TRUE(Xdotool(desktop, {"type", "--delay", "15", "--", text}));
  }
  void Key(const std::string& keys) { ASSERT_TRUE(Xdotool(desktop, {"key", keys})); }

  // The window's cells, columns x lines of them, from its top left.
  ReadScreen Read(int columns = kColumns, int lines = kLines) {
    return ReadCells(Screenshot(desktop, console, columns * cellWidth, lines * cellHeight),
                     *glyphs, 0, 0, columns, lines);
  }

  // Waits until the window's top lines read as lines (padded with blanks to
  // columns); gives the last text read.
  std::vector<std::string> WaitForText(const std::vector<std::string>& lines,
                                       int columns = kColumns, int timeoutMs = 5000) {
    std::vector<std::string> expected = Padded(lines, columns);
    std::vector<std::string> seen;
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
      seen = Read(columns, static_cast<int>(lines.size())).text;
      if (seen == expected) break;
      Pause(50);
    }
    return seen;
  }

  // Checks that the window shows exactly the screen lines (the rest blank).
  void ExpectScreen(std::vector<std::string> lines) {
    lines.resize(kLines);
    EXPECT_EQ(Joined(WaitForText(lines)), Joined(Padded(lines, kColumns)));
  }

  void SaveScreenshot(const std::string& name, Window window = 0) {
    mkdir(kArtifacts.c_str(), 0755);
    EXPECT_TRUE(WritePng(Screenshot(desktop, window != 0 ? window : console), kArtifacts + "/" + name));
  }

  // Whether the input cursor showed at the cell in any of the screenshots
  // taken over ms, and whether it was missing from any.
  struct Blinking {
    bool seenOn = false;
    bool seenOff = false;
  };
  Blinking WatchCursor(int column, int line, int ms) {
    Blinking watched;
    for (int waited = 0; waited < ms; waited += 60) {
      bool on = Read(column + 1, line + 1).looks[line][column] == static_cast<char>(CellLook::cursor);
      (on ? watched.seenOn : watched.seenOff) = true;
      Pause(60);
    }
    return watched;
  }

  VirtualDesktop desktop;
  LaunchedProgram program;
  Window console = 0;
  const GlyphSet* glyphs = nullptr;
  int cellWidth = 0;
  int cellHeight = 0;
};

TEST_F(FromTheDesktop, DrillDialogueEndsInTheInactiveWindowUntilClosed) {
  if (!StartDrillAt0930()) GTEST_SKIP() << "faketime is not installed";
  if (IsSkipped() || HasFatalFailure()) return;
  EXPECT_EQ(Title(desktop, console), RealPath(kTimesdrill).substr(0, 79));
  ExpectScreen(kProblem0930);

  Type("1x");
  Key("BackSpace");
  Type("152");
  Key("Return");
  ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(kTimesdrill)));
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
  ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(solver)));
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
    ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(kTimesdrill)));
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
  EXPECT_EQ(Title(desktop, console), RealPath(kTimesdrill).substr(0, 79));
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

// The window manager places the console: no position asked for, so that a
// second run opens beside the first rather than on top of it.
TEST_F(FromTheDesktop, TheWindowManagerPlacesTheConsole) {
  Start(kTimesdrill);
  if (HasFatalFailure()) return;
  XSizeHints hints = {};
  long supplied = 0;
  ASSERT_NE(XGetWMNormalHints(desktop.connection, console, &hints, &supplied), 0);
  EXPECT_EQ(hints.flags & (USPosition | PPosition), 0) << "flags " << hints.flags;

  LaunchedProgram second = Launch(desktop, kTimesdrill, Environment());
  Window other = WaitForWindowOf(desktop, second.pid);
  ASSERT_NE(other, 0u) << second.printed;
  Geometry first = GeometryOf(desktop, console), next = GeometryOf(desktop, other);
  Kill(second);
  EXPECT_FALSE(first.x == next.x && first.y == next.y)
      << "both at " << first.x << ", " << first.y;
  // Each inside the screen.
  for (const Geometry& g : {first, next}) {
    EXPECT_GE(g.x, 0);
    EXPECT_GE(g.y, 0);
    EXPECT_LE(g.x + g.width, 1280);
    EXPECT_LE(g.y + g.height, 1024);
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
    ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(kTimesdrill)));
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
  ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(kTimesdrill)));
  EXPECT_FALSE(WatchCursor(0, 5, 1200).seenOn) << "shown in the inactive window";
}

TEST_F(FromTheDesktop, SmallWindowKeepsTheCursorInSightAndNavigationMovesOnlyTheView) {
  if (!StartDrillAt0930()) GTEST_SKIP() << "faketime is not installed";
  if (HasFatalFailure()) return;
  ExpectScreen(kProblem0930);
  const std::string id = std::to_string(console);
  auto resize = [&](int columns, int lines) {
    ASSERT_TRUE(Xdotool(desktop, {"windowsize", "--sync", id, std::to_string(columns * cellWidth),
                                  std::to_string(lines * cellHeight)}));
  };
  // A view of 20 x 3 cells over column c and line l of the screen, as text.
  std::vector<std::string> screen(kLines);
  std::copy(kProblem0930.begin(), kProblem0930.end(), screen.begin());
  auto view = [&](int left, int top) {
    std::vector<std::string> shown;
    for (int line = top; line < top + 3; ++line) {
      std::string text = screen[static_cast<std::size_t>(line)] + std::string(80, ' ');
      shown.push_back(text.substr(static_cast<std::size_t>(left), 20));
    }
    return shown;
  };
  auto expectView = [&](int left, int top, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(Joined(WaitForText(view(left, top), 20)), Joined(view(left, top)));
  };

  // Made smaller while waiting: the cursor's cell (column 0, line 3) stays
  // in sight at the bottom.
  resize(20, 3);
  expectView(0, 1, "made smaller");
  // The answer, blanks, and a word that the reader discards; the view
  // follows the echo to the cursor at column 34.
  const std::string typed = "1152" + std::string(26, ' ') + "rest";
  Type(typed);
  screen[3] = typed;
  expectView(15, 1, "following the echo");

  Key("Home");
  expectView(0, 1, "Home");
  Key("ctrl+Home");
  expectView(0, 0, "Ctrl+Home");
  Key("Down");
  expectView(0, 1, "Down");
  Key("End");
  Key("ctrl+Page_Up");
  Key("ctrl+Left");
  expectView(20, 1, "End, then a page left twice");
  Key("Right");
  Key("Right");
  expectView(22, 1, "Right twice");
  Key("Page_Down");
  expectView(22, 4, "Page Down");
  Key("Up");
  Key("Home");
  expectView(0, 3, "Up and Home");

  // The next character echoed brings the cursor's cell back into sight (at
  // the right edge; the line was in sight already); the navigation did not
  // touch the typed line.
  Type("s");
  screen[3] += "s";
  expectView(16, 3, "back with the echo");
  Key("Return");
  ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(kTimesdrill)));
  screen[4] = "You are correct!";
  expectView(0, 3, "the verdict, the cursor on line 5");

  // Grown back to the whole screen, the window shows all of it again.
  resize(80, 25);
  ExpectScreen({screen[0], screen[1], screen[2], screen[3], screen[4]});
}

// Which console a run gets while a display is there: the window only for a
// run with no controlling terminal and no input of its own.
TEST_F(FromTheDesktop, ScriptsAndTerminalsKeepTheTerminal) {
  WatchWindowsMade();

  struct Run {
    const char* name;
    Input input;
    std::vector<std::string> environment;
  };
  const Run cases[] = {
      {"input from a pipe", Input::pipe, {}},  // answers 0, never the product
      {"input from a file", Input::file, {}},
      {"no display to be had", Input::devNull, {"DISPLAY=:999"}},
  };
  for (const Run& c : cases) {
    SCOPED_TRACE(c.name);
    program = Launch(desktop, kTimesdrill, Environment(c.environment), c.input, "0\n");
    ASSERT_TRUE(WaitForEnd(program));
    // The terminal's transcript on standard output; without input the
    // answer is 0, and nothing waits for a key.
    EXPECT_EQ(program.status, 0) << program.printed;
    EXPECT_NE(program.printed.find("_________\n"), std::string::npos) << program.printed;
    EXPECT_NE(program.printed.find("The correct answer should be"), std::string::npos);
    EXPECT_EQ(WindowsMade(), 0);
    Kill(program);
  }

  // At a terminal, even with standard input redirected from /dev/null.
  char script[] = "/tmp/window-test-script-XXXXXX";
  int fd = mkstemp(script);
  ASSERT_GE(fd, 0);
  const std::string text = "#!/bin/sh\nexec '" + kTimesdrill + "' </dev/null\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  chmod(script, 0700);
  PtySession session = StartOnPty(script, {"DISPLAY=" + desktop.display});
  ASSERT_GT(session.pid, 0);
  EXPECT_TRUE(WaitForOutput(session, "X   ")) << session.output;
  EXPECT_TRUE(WaitForOutput(session, "(Inactive")) << session.output;
  EndSession(session);
  unlink(script);
  EXPECT_EQ(WindowsMade(), 0);

  // A launcher that gives no standard input at all: the window.
  program = Launch(desktop, kTimesdrill, Environment(), Input::closed);
  EXPECT_NE(WaitForWindowOf(desktop, program.pid), 0u);
}

#ifdef QUADSOLVE_PATH
// What launchers hand over besides /dev/null. A pipe already at its end (a
// launcher that wrote the command line and closed) is a start from the
// desktop: the window. A pipe that may still bring answers, a pipe with
// answers in it and a pseudo-terminal of another session keep the terminal.
TEST_F(FromTheDesktop, LaunchersThatHandOverAPipeOrATerminal) {
  const std::string solver = QUADSOLVE_PATH;
  const std::string firstPrompt = "Please enter the x square term of the quadratic equation";
  WatchWindowsMade();

  {
    SCOPED_TRACE("a pipe at its end with no writer");
    program = Launch(desktop, solver, Environment(), Input::pipe, "");
    console = WaitForWindowOf(desktop, program.pid);
    ASSERT_NE(console, 0u) << "no window; the program printed: " << program.printed;
    CloseButton(desktop, console);
    ASSERT_TRUE(WaitForEnd(program));
    EXPECT_EQ(program.printed, "");
    Kill(program);
    WindowsMade();
  }

  {
    SCOPED_TRACE("a pipe with answers");
    program = Launch(desktop, solver, Environment(), Input::pipe, "1\n-3\n2\n");
    ASSERT_TRUE(WaitForEnd(program));
    EXPECT_EQ(program.status, 0);
    EXPECT_NE(program.printed.find("2.0000000000E+00   1.0000000000E+00"), std::string::npos)
        << program.printed;
    EXPECT_EQ(WindowsMade(), 0);
    Kill(program);
  }

  {
    SCOPED_TRACE("a pipe whose writer is still open");
    program = Launch(desktop, solver, Environment(), Input::pipeKeptOpen);
    ASSERT_TRUE(WaitForPrinted(program, firstPrompt)) << program.printed;
    const std::string answers = "1\n-3\n2\n";
    ASSERT_EQ(write(program.input, answers.data(), answers.size()),
              static_cast<ssize_t>(answers.size()));
    close(program.input);
    program.input = -1;
    ASSERT_TRUE(WaitForEnd(program));
    EXPECT_EQ(program.status, 0);
    EXPECT_NE(program.printed.find("2.0000000000E+00   1.0000000000E+00"), std::string::npos)
        << program.printed;
    EXPECT_EQ(WindowsMade(), 0);
    Kill(program);
  }

  {
    SCOPED_TRACE("a pseudo-terminal of another session");
    program = Launch(desktop, solver, Environment(), Input::otherTerminal);
    ASSERT_GE(program.input, 0);
    // The terminal dialogue's first prompt, on the terminal or on standard
    // output, whichever it writes to.
    std::string shown;
    bool prompted = false;
    for (int waited = 0; !prompted && waited < 10000; waited += 20) {
      pollfd master = {program.input, POLLIN, 0};
      if (poll(&master, 1, 20) == 1 && (master.revents & POLLIN) != 0) {
        char buffer[512];
        ssize_t n = read(program.input, buffer, sizeof buffer);
        if (n > 0) shown.append(buffer, static_cast<std::size_t>(n));
      }
      prompted = shown.find(firstPrompt) != std::string::npos ||
                 WaitForPrinted(program, firstPrompt, 0);
    }
    EXPECT_TRUE(prompted) << shown << program.printed;
    EXPECT_EQ(WindowsMade(), 0);
    EXPECT_NE(program.pid, -1);
    Kill(program);
  }
}
#endif

// The installed layout: programs in bin/, the plugin found relative to them,
// a manual page and a menu entry for each.
TEST_F(FromTheDesktop, InstalledProgramsFindTheirWindowAndTheirMenuEntries) {
  char made[] = "/tmp/window-install-XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  const std::string prefix = made;
  const std::string install =
      std::string("'" CMAKE_COMMAND "' --install '" BUILD_DIR "' --prefix '") + prefix +
      "' >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0);

  std::vector<std::string> programs = {"timesdrill"};
#ifdef QUADSOLVE_PATH
  programs.push_back("quadsolve");
#endif
  for (const std::string& name : programs) {
    SCOPED_TRACE(name);
    const std::string manual = prefix + "/share/man/man1/" + name + ".1";
    const std::string entry = prefix + "/share/applications/" + name + ".desktop";
    EXPECT_EQ(access(manual.c_str(), R_OK), 0);
    EXPECT_EQ(access(entry.c_str(), R_OK), 0);
    // The manual page formats without a warning.
    std::string format = "groff -man -ww -z '" + manual + "' 2>&1 | grep -q .";
    EXPECT_NE(std::system(format.c_str()), 0) << "groff warns about " << manual;
    if (std::system("command -v desktop-file-validate >/dev/null") == 0) {
      EXPECT_EQ(std::system(("desktop-file-validate '" + entry + "'").c_str()), 0);
    }

    const std::string installed = prefix + "/bin/" + name;
    Start(installed);
    if (HasFatalFailure()) return;
    EXPECT_EQ(Title(desktop, console), RealPath(installed).substr(0, 79));
    CloseButton(desktop, console);
    ASSERT_TRUE(WaitForEnd(program));
    EXPECT_EQ(program.status, 255) << program.printed;
    Kill(program);
  }
  std::filesystem::remove_all(prefix);
}

}  // namespace

namespace {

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
      ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(kTimesdrill)));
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

// A screen smaller than the whole console at its font: the window opens
// inside the screen, frame and all, and shows the part around the cursor.
class SmallScreen : public FromTheDesktop {
 protected:
  DesktopOptions Options() override {
    DesktopOptions options;
    options.width = 640;
    options.height = 480;
    return options;
  }
};

TEST_F(SmallScreen, WindowOpensInsideTheScreenAndFollowsTheCursor) {
  if (!StartDrillAt0930()) GTEST_SKIP() << "faketime is not installed";
  if (HasFatalFailure()) return;
  // The window manager may still place and size the window once it is
  // mapped: its geometry counts once it holds still.
  Geometry inside = GeometryOf(desktop, console);
  for (int waited = 0; waited < 3000; waited += 200) {
    Pause(200);
    Geometry again = GeometryOf(desktop, console);
    if (again.x == inside.x && again.y == inside.y && again.width == inside.width &&
        again.height == inside.height) {
      break;
    }
    inside = again;
  }
  std::vector<long> frame = LongProperty(desktop, console, "_NET_FRAME_EXTENTS");
  ASSERT_EQ(frame.size(), 4u);  // left, right, top, bottom
  EXPECT_GE(inside.x - frame[0], 0);
  EXPECT_GE(inside.y - frame[2], 0);
  EXPECT_LE(inside.x + inside.width + frame[1], 640);
  EXPECT_LE(inside.y + inside.height + frame[3], 480);
  EXPECT_EQ(cellWidth, 9);  // the font keeps its size
  const int columns = inside.width / cellWidth;
  ASSERT_LT(columns, kColumns);
  SaveScreenshot("small-screen.png");

  std::vector<std::string> screen(kLines);
  std::copy(kProblem0930.begin(), kProblem0930.end(), screen.begin());
  auto view = [&](int left) {
    std::vector<std::string> shown;
    for (int line = 0; line < 4; ++line) {
      shown.push_back((screen[static_cast<std::size_t>(line)] + std::string(80, ' '))
                          .substr(static_cast<std::size_t>(left), static_cast<std::size_t>(columns)));
    }
    return shown;
  };
  EXPECT_EQ(Joined(WaitForText(view(0), columns)), Joined(view(0)));
  // An answer that runs past the window's right edge: the view follows it.
  const std::string typed = "1152" + std::string(70, ' ') + "end";
  Type(typed);
  screen[3] = typed;
  const int left = static_cast<int>(typed.size()) + 1 - columns;
  EXPECT_EQ(Joined(WaitForText(view(left), columns)), Joined(view(left)));
  Key("Return");
  ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(kTimesdrill)));
}

// The font follows the display's scale, the zoom keys and a window made
// larger; the text reads the same at every size.
TEST_F(FromTheDesktop, ZoomAndALargerWindowChangeTheFont) {
  if (!StartDrillAt0930()) GTEST_SKIP() << "faketime is not installed";
  if (HasFatalFailure()) return;
  ASSERT_EQ(cellWidth, 9);
  ASSERT_EQ(cellHeight, 18);
  const std::string id = std::to_string(console);
  // Waits until the window draws its text at cells of width x height and
  // is as large as the whole screen at them (or, with made set, as made).
  auto expectCells = [&](int width, int height, const char* what, bool wholeScreen = true) {
    SCOPED_TRACE(what);
    const GlyphSet* seen = nullptr;
    for (int waited = 0; waited < 5000; waited += 50) {
      seen = DetectGlyphs(Screenshot(desktop, console), 8);
      Geometry g = GeometryOf(desktop, console);
      bool sized = !wholeScreen || (g.width == 80 * width && g.height == 25 * height);
      if (seen != nullptr && seen->cellWidth == width && seen->cellHeight == height && sized) break;
      Pause(50);
    }
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->cellWidth, width);
    EXPECT_EQ(seen->cellHeight, height);
    glyphs = seen;
    cellWidth = width;
    cellHeight = height;
    ExpectScreen(kProblem0930);
  };
  Key("ctrl+plus");
  expectCells(10, 19, "Ctrl+plus");
  Key("ctrl+minus");
  Key("ctrl+minus");
  expectCells(8, 17, "Ctrl+minus twice");
  Key("ctrl+0");
  expectCells(9, 18, "Ctrl+0");
  // Made larger, the window's font grows to the largest whose whole screen
  // fits: 13 x 26 cells fill 1040 x 650 of it.
  ASSERT_TRUE(Xdotool(desktop, {"windowsize", "--sync", id, "1080", "675"}));
  expectCells(13, 26, "made larger", false);
  // The zoom keys typed nothing.
  Type("1152");
  Key("Return");
  ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(kTimesdrill)));
  ExpectScreen(kRightAnswer0930);
}

// A high-density display: its cells about twice as large, and the error box
// drawn at the same size.
TEST_F(FromTheDesktop, HighDensityDisplaysGetLargerCells) {
  struct Density {
    const char* name;
    DesktopOptions options;
  };
  DesktopOptions resources;
  resources.width = 2560;
  resources.height = 1600;
  resources.resources = "Xft.dpi:\t192";
  DesktopOptions scaleFactor = resources;
  scaleFactor.resources = "";
  DesktopOptions screen = scaleFactor;
  screen.dpi = 192;
  const Density cases[] = {
      {"Xft.dpi 192", resources}, {"GDK_SCALE 2", scaleFactor}, {"a 192-dpi screen", screen}};
  StopDesktop(desktop);
  for (const Density& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reason;
    ASSERT_TRUE(StartDesktop(desktop, reason, c.options)) << reason;
    std::vector<std::string> scale;
    if (c.options.resources.empty() && c.options.dpi == 0) scale.push_back("GDK_SCALE=2");
    if (!StartDrillAt0930(scale)) GTEST_SKIP() << "faketime is not installed";
    if (HasFatalFailure()) return;
    EXPECT_EQ(cellWidth, 18);
    EXPECT_EQ(cellHeight, 35);
    Geometry g = GeometryOf(desktop, console);
    EXPECT_EQ(g.width, 80 * 18);
    EXPECT_EQ(g.height, 25 * 35);
    ExpectScreen(kProblem0930);
    if (c.options.dpi == 0 && c.options.resources.empty()) SaveScreenshot("high-density.png");
    Type("12x");
    Key("Return");
    Window box = WaitForWindowTitled(desktop, "Error");
    ASSERT_NE(box, 0u);
    int x = 0, y = 0;
    bool found = false;
    for (int waited = 0; !found && waited < 3000; waited += 50) {
      found = FindText(Screenshot(desktop, box), *glyphs, "OK", x, y);
      if (!found) Pause(50);
    }
    EXPECT_TRUE(found) << "the box is not drawn at the console's size";
    Kill(program);
    StopDesktop(desktop);
  }
}

// The selections as xclip reads and sets them.
class CopyAndPaste : public FromTheDesktop {
 protected:
  void SetUp() override {
    FromTheDesktop::SetUp();
    if (IsSkipped()) return;
    xclip = OnPath("xclip");
    if (xclip.empty()) GTEST_SKIP() << "xclip is not installed";
  }

  // The selection's text once it reads as expected, or what it read last.
  // The owner answers a request in its next look at its events, and takes
  // the selection only once it has handled the mouse or the key.
  std::string Selection(const char* which, const std::string& expected) {
    int status = 0;
    std::string text;
    for (int waited = 0; waited <= 5000; waited += 50) {
      text = RunOnDisplay(desktop, xclip, {"-o", "-selection", which}, "", status);
      if (status == 0 && text == expected) break;
      Pause(50);
    }
    return text;
  }
  void SetSelection(const char* which, const std::string& text) {
    int status = 0;
    RunOnDisplay(desktop, xclip, {"-i", "-selection", which}, text, status);
    ASSERT_EQ(status, 0);
  }

  // The middle of a cell, in the window's pixels.
  std::string X(int column) { return std::to_string(column * cellWidth + cellWidth / 2); }
  std::string Y(int line) { return std::to_string(line * cellHeight + cellHeight / 2); }

  std::string xclip;
};

TEST_F(CopyAndPaste, SelectedTextIsCopiedAndPastedTextIsTyped) {
  if (!StartDrillAt0930()) GTEST_SKIP() << "faketime is not installed";
  if (HasFatalFailure()) return;
  ExpectScreen(kProblem0930);
  const std::string id = std::to_string(console);

  // A double click selects the word under the pointer, shown inverted, as
  // the primary selection.
  ASSERT_TRUE(Xdotool(desktop, {"mousemove", "--window", id, X(5), Y(1), "click", "--repeat", "2",
                                "--delay", "50", "1"}));
  EXPECT_EQ(Selection("primary", "48"), "48");
  EXPECT_EQ(Read(8, 2).looks[1], "    ##  ");

  // A drag selects from cell to cell in reading order; Ctrl+Shift+C and
  // Ctrl+Insert copy it to the clipboard.
  ASSERT_TRUE(Xdotool(desktop, {"mousemove", "--window", id, X(0), Y(0), "mousedown", "1",
                                "mousemove", "--window", id, X(3), Y(1), "mousemove", "--window",
                                id, X(5), Y(1), "mouseup", "1"}));
  EXPECT_EQ(Selection("primary", "    24\nX   48"), "    24\nX   48");
  for (const char* copy : {"ctrl+shift+c", "ctrl+Insert"}) {
    SCOPED_TRACE(copy);
    SetSelection("clipboard", "something else");
    Key(copy);
    EXPECT_EQ(Selection("clipboard", "    24\nX   48"), "    24\nX   48");
  }
  ExpectScreen(kProblem0930);  // copying typed nothing, and the break key did not break

  // Pasting types: the middle button the primary selection, Ctrl+Shift+V
  // and Shift+Insert the clipboard; a line end is Enter. Each paste is on
  // screen before the next selection is set.
  std::vector<std::string> typed = kProblem0930;
  SetSelection("primary", "11");
  ASSERT_TRUE(Xdotool(desktop, {"mousemove", "--window", id, X(10), Y(10), "click", "2"}));
  typed.push_back("11");
  ExpectScreen(typed);
  SetSelection("clipboard", "5");
  Key("ctrl+shift+v");
  typed.back() = "115";
  ExpectScreen(typed);
  SetSelection("clipboard", "2\n");
  Key("shift+Insert");
  ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(kTimesdrill)));
  ExpectScreen(kRightAnswer0930);
}

TEST_F(CopyAndPaste, WhatDoesNotFitTheKeyQueueIsDropped) {
  if (!StartDrillAt0930()) GTEST_SKIP() << "faketime is not installed";
  if (HasFatalFailure()) return;
  ExpectScreen(kProblem0930);
  // 70 characters and a line end at once: the queue takes 64 of them, the
  // line end is lost with the rest, and the read goes on waiting.
  SetSelection("clipboard", std::string(70, '7') + "\r\n");
  Key("ctrl+shift+v");
  std::vector<std::string> shown = kProblem0930;
  shown.push_back(std::string(64, '7'));
  ExpectScreen(shown);
  EXPECT_TRUE(StillRunningAfter(program, 300));
  EXPECT_EQ(Title(desktop, console), RealPath(kTimesdrill).substr(0, 79));
}

// Without the font a run from the desktop ends with 255 and one line that
// names the font and the package that has it.
TEST_F(FromTheDesktop, WithoutTheFontOneLineNamesItAndItsPackage) {
  if (std::system("unshare -m true 2>/dev/null") != 0) {
    GTEST_SKIP() << "no mount namespace to hide the fonts in";
  }
  char script[] = "/tmp/window-test-nofont-XXXXXX";
  int fd = mkstemp(script);
  ASSERT_GE(fd, 0);
  const std::string text =
      "#!/bin/sh\nexec unshare -m sh -c 'mount -t tmpfs none /usr/share/fonts && exec \"$0\"' '" +
      kTimesdrill + "'\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  chmod(script, 0700);
  program = Launch(desktop, script, Environment());
  ASSERT_TRUE(WaitForEnd(program));
  unlink(script);
  EXPECT_EQ(program.status, 255);
  EXPECT_EQ(std::count(program.printed.begin(), program.printed.end(), '\n'), 1) << program.printed;
  EXPECT_NE(program.printed.find("DejaVu Sans Mono"), std::string::npos) << program.printed;
  EXPECT_NE(program.printed.find("fonts-dejavu-core"), std::string::npos) << program.printed;
  EXPECT_TRUE(WindowTitles(desktop).empty());
}

// A start from the desktop whose window plugin cannot be loaded ends with 255
// and one line naming the plugin, the loader's reason and the package that
// installs the plugin: here a copy of the program with no plugin anywhere,
// and one with a file in the plugin's place that is no shared object. The
// load fails before any display is asked for.
TEST(WithoutThePlugin, OneLineNamesThePluginTheReasonAndThePackage) {
  struct Case {
    const char* what;
    std::string pluginText;  // what the plugin's file beside the program holds; none if empty
    std::string named;       // the plugin file the line names, from the copy's folder
    std::string reason;
  };
  const Case cases[] = {
      {"no plugin", "", "/../lib/console-arithmetic/console-window.so", "No such file or directory"},
      {"not a shared object", std::string(256, 'x'), "/console-window.so", "invalid ELF header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char made[] = "/tmp/window-test-noplugin-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string folder = made;
    std::filesystem::copy_file(kTimesdrill, folder + "/timesdrill");
    if (!c.pluginText.empty()) {
      FILE* plugin = std::fopen((folder + "/console-window.so").c_str(), "w");
      ASSERT_NE(plugin, nullptr);
      std::fputs(c.pluginText.c_str(), plugin);
      std::fclose(plugin);
    }
    PipedOptions options;
    options.in = PipedOptions::In::devNull;
    options.environment = {"DISPLAY=:97", "WAYLAND_DISPLAY"};
    PipedRun run = RunPiped(folder + "/timesdrill", "", options);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_NE(run.errors.find(folder + c.named + " cannot be loaded"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("console-arithmetic-window"), std::string::npos) << run.errors;
  }
}

// WM_NAME, which older window managers and taskbars read, says what
// _NET_WM_NAME says, whatever the characters of the program's path.
TEST_F(FromTheDesktop, TheTitleReadsTheSameInEachOfItsProperties) {
  for (const std::string folder : {"\xc3\x9c" "bungen", "\xe7\xb7\xb4\xe7\xbf\x92"}) {
    SCOPED_TRACE(folder);
    char made[] = "/tmp/window-names-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string place = std::string(made) + "/" + folder;
    const std::string copy = "mkdir '" + place + "' && cp '" + kTimesdrill + "' '" +
                             kTimesdrill.substr(0, kTimesdrill.rfind('/')) + "/console-window.so' '" +
                             place + "/'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    const std::string program = place + "/timesdrill";
    Start(program);
    if (HasFatalFailure()) return;
    auto wmName = [&] {
      XTextProperty property = {};
      std::string name;
      if (XGetWMName(desktop.connection, console, &property) == 0) return name;
      char** list = nullptr;
      int count = 0;
      if (Xutf8TextPropertyToTextList(desktop.connection, &property, &list, &count) == Success &&
          count > 0) {
        name = list[0];
      }
      if (list != nullptr) XFreeStringList(list);
      XFree(property.value);
      return name;
    };
    const std::string title = RealPath(program).substr(0, 79);
    EXPECT_EQ(Title(desktop, console), title);
    EXPECT_EQ(wmName(), title);
    Type("0");
    Key("Return");
    ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(program)));
    EXPECT_EQ(wmName(), InactiveTitle(program));
    Kill(this->program);
    std::filesystem::remove_all(made);
  }
}

}  // namespace

namespace {

// Wayland without X: weston in an Xvfb of the test's own (its output is a
// window there, which the test looks at and types into), the program
// started with no X display and the compositor's socket.
class OnWayland : public FromTheDesktop {
 protected:
  DesktopOptions Options() override {
    DesktopOptions options;
    options.windowManager = false;
    options.width = 1024;
    options.height = 768;
    return options;
  }

  void SetUp() override {
    FromTheDesktop::SetUp();
    if (IsSkipped()) return;
    if (OnPath("weston").empty()) GTEST_SKIP() << "weston is not installed";
    char made[] = "/tmp/window-wayland-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    runtime = made;
  }

  void TearDown() override {
    Kill(program);
    StopCompositor();
    if (!runtime.empty()) std::filesystem::remove_all(runtime);
    FromTheDesktop::TearDown();
  }

  // Starts weston and waits for its socket and its output window.
  void StartCompositor() {
    compositor = fork();
    if (compositor == 0) {
      int quiet = open("/dev/null", O_RDWR);
      dup2(quiet, 0);
      dup2(quiet, 1);
      dup2(quiet, 2);
      setsid();
      setenv("DISPLAY", desktop.display.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      std::string weston = OnPath("weston");
      execl(weston.c_str(), weston.c_str(), "--backend=x11-backend.so", "--socket=wl-test",
            "--use-pixman", "--width=1000", "--height=700", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(compositor, 0);
    output = 0;
    for (int waited = 0; waited < 10000; waited += 50) {
      std::vector<std::string> titles = WindowTitles(desktop);
      if (access((runtime + "/wl-test").c_str(), F_OK) == 0 && !titles.empty()) {
        output = WaitForWindowTitled(desktop, titles.front(), 100);
        if (output != 0) break;
      }
      Pause(50);
    }
    ASSERT_NE(output, 0u) << "weston did not start";
  }

  void StopCompositor() {
    if (compositor <= 0) return;
    kill(compositor, SIGKILL);
    int waitStatus = 0;
    waitpid(compositor, &waitStatus, 0);
    compositor = -1;
  }

  // Finds text drawn in the window's font on the compositor's output, at any
  // size of the font; remembers the size and where the text is.
  bool FindOnOutput(const std::string& text, int timeoutMs = 10000) {
    std::string reason;
    const FontSizes& sizes = KnownFontSizes(reason);
    for (int waited = 0; waited < timeoutMs; waited += 100) {
      Picture shown = Screenshot(desktop, output);
      for (const auto& [width, height] : sizes.cellSizes) {
        if (width > 30) break;
        const GlyphSet* candidate = GlyphsForCell(width, height);
        if (candidate != nullptr && FindText(shown, *candidate, text, foundX, foundY)) {
          glyphs = candidate;
          return true;
        }
      }
      Pause(100);
    }
    return false;
  }

  std::string runtime;     // weston's XDG_RUNTIME_DIR
  pid_t compositor = -1;   // weston
  Window output = 0;       // weston's output, an X window
  int foundX = 0, foundY = 0;
};

// The window on Wayland: the screen drawn in the window's font, the input
// cursor blinking in the focused window, and the compositor's end as the
// console's close (255 during the run). Keys typed into weston's own X
// window do not reach its clients, so the dialogue is not answered here.
TEST_F(OnWayland, TheWindowShowsTheScreenAndALostCompositorClosesIt) {
  StartCompositor();
  if (HasFatalFailure()) return;
  std::vector<std::string> environment = ClockAt("09:30:00");
  if (environment.empty()) GTEST_SKIP() << "faketime is not installed";
  // The graphics stack on Wayland (the decorations' library, and the GL
  // driver, unloaded before a leak check could name it) keeps what it took
  // until the process ends; the runs on X11 check the program's own memory.
  environment.insert(environment.end(),
                     {"DISPLAY", "WAYLAND_DISPLAY=wl-test", "XDG_RUNTIME_DIR=" + runtime,
                      "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
  program = Launch(desktop, kTimesdrill, Environment(environment));
  ASSERT_GT(program.pid, 0);
  ASSERT_TRUE(FindOnOutput("X   48")) << "no console window on the compositor; the program printed: "
                                      << program.printed;
  mkdir(kArtifacts.c_str(), 0755);
  EXPECT_TRUE(WritePng(Screenshot(desktop, output), kArtifacts + "/wayland.png"));
  // The whole problem, read from the window's top left, and the input
  // cursor under the answer's first cell.
  const int left = foundX, top = foundY - glyphs->cellHeight;
  EXPECT_EQ(Joined(ReadCells(Screenshot(desktop, output), *glyphs, left, top, 20, 3).text),
            Joined(Padded(kProblem0930, 20)));
  bool cursorSeen = false;
  for (int waited = 0; !cursorSeen && waited < 3000; waited += 60) {
    ReadScreen answer = ReadCells(Screenshot(desktop, output), *glyphs, left, top + 3 * glyphs->cellHeight, 1, 1);
    cursorSeen = answer.looks[0][0] == static_cast<char>(CellLook::cursor);
    if (!cursorSeen) Pause(60);
  }
  EXPECT_TRUE(cursorSeen) << "no input cursor";
  EXPECT_TRUE(StillRunningAfter(program, 0));  // the cursor shows the read waiting
  StopCompositor();
  ASSERT_TRUE(WaitForEnd(program, 5000));
  EXPECT_EQ(program.status, 255) << program.printed;
  EXPECT_EQ(program.printed, "");
}

// The window on sway, a tiling compositor, run headless with its own
// renderer in software; typed at through wtype's virtual keyboard and read
// back through grim's screenshots and sway's own tree of windows. Skipped
// where sway, swaymsg, wtype or grim is not installed.
class OnSway : public FromTheDesktop {
 protected:
  DesktopOptions Options() override {
    DesktopOptions options;
    options.windowManager = false;
    return options;
  }

  void SetUp() override {
    FromTheDesktop::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* tool : {"sway", "swaymsg", "wtype", "grim"}) {
      if (OnPath(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    }
    char made[] = "/tmp/window-sway-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    runtime = made;
  }

  void TearDown() override {
    StopSway();
    if (!runtime.empty()) std::filesystem::remove_all(runtime);
    FromTheDesktop::TearDown();
  }

  // Ends the program, the virtual keyboard and sway.
  void StopSway() {
    Kill(program);
    Kill(keyboard);
    if (compositor > 0) {
      kill(-compositor, SIGKILL);
      int waitStatus = 0;
      waitpid(compositor, &waitStatus, 0);
    }
    compositor = -1;
    socket.clear();
    ipc.clear();
    for (const auto& entry : std::filesystem::directory_iterator(runtime)) {
      if (entry.path().filename() != "config") std::filesystem::remove_all(entry.path());
    }
  }

  // Starts sway with one output of the given scale, and waits for its
  // sockets. Sway will not run as root: there it runs as nobody, whose
  // socket the tests, as root, still reach.
  void StartSway(const std::string& scale = "1") {
    const std::string config = runtime + "/config";
    FILE* file = std::fopen(config.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fprintf(file, "xwayland disable\noutput HEADLESS-1 resolution 1280x800 scale %s\n",
                 scale.c_str());
    std::fclose(file);
    const bool root = getuid() == 0;
    if (root) {
      ASSERT_EQ(chown(runtime.c_str(), 65534, 65534), 0);
    }
    compositor = fork();
    if (compositor == 0) {
      setsid();
      int quiet = open("/dev/null", O_RDWR);
      dup2(quiet, 0);
      dup2(quiet, 1);
      dup2(quiet, 2);
      if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
        _exit(126);
      }
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      setenv("WLR_BACKENDS", "headless", 1);
      setenv("WLR_RENDERER", "pixman", 1);
      setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      std::string sway = OnPath("sway");
      execl(sway.c_str(), sway.c_str(), "-c", config.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(compositor, 0);
    for (int waited = 0; waited < 10000 && (socket.empty() || ipc.empty()); waited += 50) {
      for (const auto& entry : std::filesystem::directory_iterator(runtime)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with("wayland-") && !name.ends_with(".lock")) socket = name;
        if (name.starts_with("sway-ipc.")) ipc = entry.path().string();
      }
      if (socket.empty() || ipc.empty()) Pause(50);
    }
    ASSERT_FALSE(socket.empty() || ipc.empty()) << "sway did not start";
    // A virtual keyboard kept for the whole test: the seat has a keyboard
    // before the program opens, and each wtype after it types at once.
    const std::string holder = runtime + "/keyboard";
    FILE* script = std::fopen(holder.c_str(), "w");
    ASSERT_NE(script, nullptr);
    std::fprintf(script, "#!/bin/sh\nexec '%s' -s 600000\n", OnPath("wtype").c_str());
    std::fclose(script);
    chmod(holder.c_str(), 0755);
    keyboard = Launch(desktop, holder, Clients(), Input::devNull);
  }

  // The environment of sway's clients.
  std::vector<std::string> Clients() {
    return {"DISPLAY", "WAYLAND_DISPLAY=" + socket, "XDG_RUNTIME_DIR=" + runtime, "SWAYSOCK=" + ipc};
  }

  // Runs a tool as sway's client; its standard output, empty when it fails.
  std::string Client(const std::string& tool, const std::vector<std::string>& arguments) {
    std::string command = "env -u DISPLAY";
    for (const std::string& entry : Clients()) {
      if (entry.find('=') != std::string::npos) command += " '" + entry + "'";
    }
    command += " '" + OnPath(tool) + "'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "";
    std::string out;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    return pclose(pipe) == 0 ? out : "";
  }

  // The output's pixels, as grim takes them.
  Picture Shot() {
    std::string ppm = Client("grim", {"-t", "ppm", "-"});
    Picture picture;
    int maximum = 0, consumed = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &picture.width, &picture.height, &maximum,
                    &consumed) != 3) {
      return {};
    }
    std::size_t start = static_cast<std::size_t>(consumed) + 1;
    std::size_t size = static_cast<std::size_t>(picture.width) * picture.height * 3;
    if (ppm.size() < start + size) return {};
    picture.rgb.assign(ppm.begin() + static_cast<long>(start),
                       ppm.begin() + static_cast<long>(start + size));
    return picture;
  }

  // Waits for text in the window's font on the output: at the size found
  // before, else at any size up to the largest given cell width, and
  // remembers the size.
  // Only the output's top-left part up to the given size is looked at.
  bool FindShown(const std::string& text, int widest = 30, int timeoutMs = 10000,
                 int cropWidth = 0, int cropHeight = 0) {
    std::string reason;
    const FontSizes& sizes = KnownFontSizes(reason);
    for (int waited = 0; waited < timeoutMs; waited += 100) {
      Picture shown = Shot();
      if (cropWidth > 0 && cropWidth < shown.width && cropHeight < shown.height) {
        Picture part;
        part.width = cropWidth;
        part.height = cropHeight;
        for (int y = 0; y < cropHeight; ++y) {
          auto row = shown.rgb.begin() + static_cast<long>(y) * shown.width * 3;
          part.rgb.insert(part.rgb.end(), row, row + cropWidth * 3);
        }
        shown = std::move(part);
      }
      for (const auto& [width, height] : sizes.cellSizes) {
        if (width > widest) break;
        if (glyphs != nullptr && (width != glyphs->cellWidth || height != glyphs->cellHeight)) {
          continue;
        }
        const GlyphSet* candidate = GlyphsForCell(width, height);
        if (candidate != nullptr && !shown.rgb.empty() &&
            FindText(shown, *candidate, text, foundX, foundY)) {
          glyphs = candidate;
          return true;
        }
      }
      Pause(100);
    }
    return false;
  }

  // The program on sway; its console shows the problem's last line.
  void StartOnSway(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> environment = Clients();
    environment.insert(environment.end(), extra.begin(), extra.end());
    environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
    program = Launch(desktop, kTimesdrill, Environment(environment));
    ASSERT_GT(program.pid, 0);
  }

  void Type(const std::vector<std::string>& arguments) {
    ASSERT_EQ(Client("wtype", arguments), "") << "wtype failed";
  }

  std::string runtime;     // sway's XDG_RUNTIME_DIR
  std::string socket;      // its Wayland socket's name
  std::string ipc;         // its command socket
  pid_t compositor = -1;
  LaunchedProgram keyboard;  // wtype holding its virtual keyboard
  int foundX = 0, foundY = 0;
};

// The error box under i3, a tiling window manager on X11: it floats,
// centred on its console, which stays tiled.
class OnI3 : public FromTheDesktop {
 protected:
  DesktopOptions Options() override {
    DesktopOptions options;
    options.windowManager = false;
    return options;
  }

  void TearDown() override {
    Kill(program);
    Kill(manager);
    FromTheDesktop::TearDown();
  }

  LaunchedProgram manager;  // i3
};

TEST_F(OnI3, TheErrorBoxFloatsCentredOnTheConsole) {
  for (const char* tool : {"i3", "i3-msg"}) {
    if (OnPath(tool).empty()) GTEST_SKIP() << tool << " is not installed";
  }
  char made[] = "/tmp/window-i3-XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  const std::string folder = made;
  const std::string config = folder + "/config", script = folder + "/i3";
  FILE* file = std::fopen(config.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fprintf(file, "font pango:DejaVu Sans Mono 8\n");
  std::fclose(file);
  file = std::fopen(script.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fprintf(file, "#!/bin/sh\nexec '%s' -c '%s'\n", OnPath("i3").c_str(), config.c_str());
  std::fclose(file);
  chmod(script.c_str(), 0755);
  manager = Launch(desktop, script, {});
  // i3 answers on its socket once it manages the screen.
  int status = -1;
  for (int waited = 0; waited < 10000 && status != 0; waited += 50) {
    RunOnDisplay(desktop, OnPath("i3-msg"), {"-t", "get_version"}, "", status);
    if (status != 0) Pause(50);
  }
  ASSERT_EQ(status, 0) << "i3 did not start: " << manager.printed;

  Start(kTimesdrill);
  if (HasFatalFailure()) return;
  Type("12x");
  Key("Return");
  Window box = WaitForWindowTitled(desktop, "Error");
  ASSERT_NE(box, 0u) << "no error box";
  std::string tree;
  for (int waited = 0; waited < 5000 && tree.find("\"name\":\"Error\"") == std::string::npos;
       waited += 50) {
    tree = RunOnDisplay(desktop, OnPath("i3-msg"), {"-t", "get_tree"}, "", status);
    if (tree.find("\"name\":\"Error\"") == std::string::npos) Pause(50);
  }
  std::size_t name = tree.find("\"name\":\"Error\"");
  ASSERT_NE(name, std::string::npos) << tree;
  std::size_t floating = tree.find("\"floating\":\"", name);
  ASSERT_NE(floating, std::string::npos);
  const std::string state = tree.substr(floating + 12, tree.find('"', floating + 12) - floating - 12);
  EXPECT_TRUE(state == "auto_on" || state == "user_on") << "floating: " << state;
  Geometry b = GeometryOf(desktop, box), c = GeometryOf(desktop, console);
  EXPECT_LT(b.width, c.width);
  EXPECT_NEAR(b.x + b.width / 2, c.x + c.width / 2, 4);
  EXPECT_NEAR(b.y + b.height / 2, c.y + c.height / 2, 4);
  std::filesystem::remove_all(folder);
}

// A window in sway's tree, in swaymsg's JSON: its kind (a tiled "con" or a
// "floating_con") and its place. Each node's type comes first, then its
// rectangle, then its name.
struct SwayNode {
  std::string type;
  int x = 0, y = 0, width = 0, height = 0;
};
SwayNode NodeFrom(const std::string& tree, std::size_t type) {
  SwayNode node;
  std::size_t rect = tree.find("\"rect\": {", type);
  if (type == std::string::npos || rect == std::string::npos) return node;
  type += 9;
  node.type = tree.substr(type, tree.find('"', type) - type);
  std::sscanf(tree.c_str() + rect, "\"rect\": { \"x\": %d, \"y\": %d, \"width\": %d, \"height\": %d",
              &node.x, &node.y, &node.width, &node.height);
  return node;
}
// The window of a title (one without slashes, which the JSON escapes).
SwayNode NodeNamed(const std::string& tree, const std::string& name) {
  std::size_t at = tree.find("\"name\": \"" + name + "\"");
  return at == std::string::npos ? SwayNode{} : NodeFrom(tree, tree.rfind("\"type\": \"", at));
}
// The first window of a kind.
SwayNode NodeOfType(const std::string& tree, const std::string& type) {
  return NodeFrom(tree, tree.find("\"type\": \"" + type + "\""));
}

// The error box on a tiling compositor floats over its console, at its
// own size, centred, instead of being tiled beside it.
TEST_F(OnSway, TheErrorBoxFloatsOverTheConsole) {
  StartSway();
  if (HasFatalFailure()) return;
  StartOnSway();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(FindShown("X   ")) << "no console on sway; the program printed: " << program.printed;
  Type({"12x"});
  ASSERT_TRUE(FindShown("12x")) << "the keys typed did not arrive";
  Type({"-k", "Return"});
  std::string tree;
  for (int waited = 0; waited < 5000 && tree.find("\"Error\"") == std::string::npos; waited += 50) {
    tree = Client("swaymsg", {"-t", "get_tree", "-r"});
    if (tree.find("\"Error\"") == std::string::npos) Pause(50);
  }
  ASSERT_NE(tree.find("\"Error\""), std::string::npos) << "no error box";
  // The box is a floating window, at its own size, over the console's
  // centre; the console stays tiled.
  SwayNode box = NodeNamed(tree, "Error");
  SwayNode console = NodeOfType(tree, "con");
  EXPECT_EQ(box.type, "floating_con") << tree;
  EXPECT_EQ(console.type, "con") << tree;
  EXPECT_LT(box.width, console.width);
  // Over the console's middle: sway centres it on the output, which the
  // console, the one tiled window, fills below its title bar.
  EXPECT_GE(box.x, console.x);
  EXPECT_GE(box.y, console.y);
  EXPECT_LE(box.x + box.width, console.x + console.width);
  EXPECT_LE(box.y + box.height, console.y + console.height);
  EXPECT_NEAR(box.x + box.width / 2, console.x + console.width / 2, 40);
  EXPECT_NEAR(box.y + box.height / 2, console.y + console.height / 2, 40);
  Type({"-k", "Return"});
  ASSERT_TRUE(WaitForEnd(program, 5000));
  EXPECT_EQ(program.status, 106) << program.printed;
}

// Dead keys and compose sequences on Wayland, where composing is the
// client's work: the accented letter is typed, as on X11.
TEST_F(OnSway, DeadKeysAndComposeGiveTheAccentedLetter) {
  // Whatever the session's locale: a German one, the plain C one with
  // UTF-8, or none at all. A sway of its own for each: a client that
  // starts after another typed and went may be handed a keymap it cannot
  // take.
  for (const char* locale : {"LANG=de_DE.UTF-8", "LANG=C.UTF-8", "LANG"}) {
    SCOPED_TRACE(locale);
    StartSway();
    if (HasFatalFailure()) return;
    StartOnSway({locale, "LC_ALL", "LC_CTYPE"});
    if (HasFatalFailure()) return;
    if (!FindShown("X   ")) {
      mkdir(kArtifacts.c_str(), 0755);
      WritePng(Shot(), kArtifacts + "/sway-no-console.png");
      FAIL() << "no console on sway; the program printed: " << program.printed
             << (StillRunningAfter(program, 0) ? " and runs" : " and ended: " + std::to_string(program.status))
             << Client("swaymsg", {"-t", "get_tree"});
    }
    Type({"-k", "dead_circumflex", "e", "-k", "dead_acute", "a"});
    EXPECT_TRUE(FindShown("\xea\xe1", 30, 3000)) << "the dead keys lost their accents";
    Type({"-k", "Multi_key", "-k", "apostrophe", "e", "-k", "Multi_key", "o", "-k", "quotedbl"});
    EXPECT_TRUE(FindShown("\xea\xe1\xe9\xf6", 30, 3000)) << "the compose sequences lost their accents";
    if (HasFailure()) break;
    StopSway();
  }
  if (HasFailure()) {
    mkdir(kArtifacts.c_str(), 0755);
    WritePng(Shot(), kArtifacts + "/sway-dead-keys.png");
  }
}

// An output at scale 2: the console and its box drawn at the output's own
// pixels, sharp, not drawn at scale 1 and enlarged by the compositor; the
// box whole at its size.
TEST_F(OnSway, ScaledOutputsGetTheTextDrawnAtTheirOwnPixels) {
  struct Output {
    const char* scale;
    int leastCellHeight;  // the usual 18 pixels at that scale
  };
  // At a fractional scale the compositor scales down what is drawn at the
  // next whole one: no pixel there is the font's own to compare.
  for (const Output& output : {Output{"2", 34}}) {
    SCOPED_TRACE(output.scale);
    StartSway(output.scale);
    if (HasFatalFailure()) return;
    StartOnSway();
    if (HasFatalFailure()) return;
    glyphs = nullptr;
    // Cells of the usual 9 x 18 pixels enlarged would match no glyph at all.
    bool shown = FindShown("X   ", 40, 5000, 400, 300);
    if (!shown) {
      mkdir(kArtifacts.c_str(), 0755);
      WritePng(Shot(), kArtifacts + "/sway-scale-" + output.scale + ".png");
    }
    ASSERT_TRUE(shown) << "no sharp text on the output";
    EXPECT_GE(glyphs->cellHeight, output.leastCellHeight);
    Type({"12x"});
    Type({"-k", "Return"});
    EXPECT_TRUE(FindShown("OK")) << "the box's button is not shown whole";
    StopSway();
    if (HasFailure()) break;
  }
}

}  // namespace
