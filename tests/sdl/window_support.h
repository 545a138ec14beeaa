// What the tests of the console window share: the programs started from a
// virtual desktop of the test's own, typed at with the keyboard, and their
// screen read back from the window's pixels, cell by cell.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/sdl/glyphs.h"
#include "tests/support/desktop.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"

inline const std::string kTimesdrill = TIMESDRILL_PATH;
inline const std::string kArtifacts = ARTIFACT_DIR;

inline constexpr int kColumns = 80;
inline constexpr int kLines = 25;

// The drill at 09:30:00 asks for 24 x 48.
inline const std::vector<std::string> kProblem0930 = {"    24", "X   48", "_________"};
// The screen once 1152 is given at 09:30.
inline const std::vector<std::string> kRightAnswer0930 = {"    24", "X   48", "_________", "1152",
                                                   "You are correct!"};

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "|" + line + "|\n";
  return text;
}

// Lines padded with blanks to columns, as a screen of that width shows them.
inline std::vector<std::string> Padded(std::vector<std::string> lines, int columns) {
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
