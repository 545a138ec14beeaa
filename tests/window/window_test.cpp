// The programs started from the desktop: each gets a console window of its
// own on a virtual X server, and is driven with the keyboard, the close
// button and signals as a user and the session would. The screen is read
// back from the window's pixels, cell by cell.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/window/desktop.h"
#include "tests/window/glyphs.h"

namespace {

const std::string kTimesdrill = TIMESDRILL_PATH;
const std::string kArtifacts = ARTIFACT_DIR;

constexpr int kColumns = 80;
constexpr int kLines = 25;

// The drill at 09:30:00 asks for 24 x 48.
const std::vector<std::string> kProblem0930 = {"    24", "X   48", "_________"};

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
    std::string reason;
    if (!StartDesktop(desktop, reason, Options())) GTEST_SKIP() << reason;
    if (KnownFontSizes(reason).sizes.empty()) GTEST_SKIP() << reason;
  }

  void TearDown() override {
    Kill(program);
    StopDesktop(desktop);
  }

  // The screen of the desktop the test runs on.
  virtual DesktopOptions Options() { return {}; }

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
  std::vector<std::string> end = kProblem0930;
  end.insert(end.end(), {"1152", "You are correct!"});
  ExpectScreen(end);
  SaveScreenshot("timesdrill-end.png");

  // The inactive window takes no typing and no break key, and stays.
  Type("99");
  Key("Return");
  Key("ctrl+c");
  EXPECT_TRUE(StillRunningAfter(program, 300));
  ExpectScreen(end);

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

TEST_F(FromTheDesktop, InputCursorBlinksWhileTheReadWaitsAndFollowsTheFocus) {
  if (!StartDrillAt0930()) GTEST_SKIP() << "faketime is not installed";
  if (HasFatalFailure()) return;
  ExpectScreen(kProblem0930);
  // The input cursor marks column 0 of line 3, where the answer goes.
  Blinking focused = WatchCursor(0, 3, 1600);
  EXPECT_TRUE(focused.seenOn);
  EXPECT_TRUE(focused.seenOff);

  Focus(MakeOtherWindow(desktop));
  Pause(100);
  EXPECT_FALSE(WatchCursor(0, 3, 1200).seenOn) << "shown without the focus";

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
  XSelectInput(desktop.connection, DefaultRootWindow(desktop.connection), SubstructureNotifyMask);
  XSync(desktop.connection, True);
  auto windowsMade = [&] {
    XSync(desktop.connection, False);
    int made = 0;
    while (XPending(desktop.connection) > 0) {
      XEvent event;
      XNextEvent(desktop.connection, &event);
      if (event.type == CreateNotify) ++made;
    }
    return made;
  };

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
    EXPECT_EQ(windowsMade(), 0);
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
  EXPECT_EQ(windowsMade(), 0);

  // A launcher that gives no standard input at all: the window.
  program = Launch(desktop, kTimesdrill, Environment(), Input::closed);
  EXPECT_NE(WaitForWindowOf(desktop, program.pid), 0u);
}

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
  std::system(("rm -rf '" + prefix + "'").c_str());
}

}  // namespace
