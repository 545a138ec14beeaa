// The Windows console programs (quadsolve.com, timesdrill.com) in Wine's own
// console window, wineconsole, on a virtual X server with a window manager:
// typed into with xdotool and no click, as a user types into a console that
// has just opened. The console's parent is the tests' console_parent.exe,
// which shares its console with the program as a shell does and writes
// what the console shows to a file of the test's own: the screen's rows,
// then its exit status, then a line it reads from the console given back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/desktop.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"

namespace {

const std::string kPrograms = WINDOWS_PROGRAMS_DIR;
const std::string kPrefix = WINE_PREFIX;
const std::string kArtifacts = ARTIFACT_DIR;

// A folder deep enough that the program's path runs past the 79 characters
// a console's title holds, with blanks, as Windows folders have them.
const std::string kFolder =
    "Console Arithmetic\\in a folder whose name is longer than a console title holds";

// The Windows path of a file of ours: Wine's drive Z: is the root.
std::string WindowsPath(const std::string& path) {
  std::string windows = "Z:" + path;
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
}

std::vector<std::string> Rows(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  return rows;
}

bool HasRow(const std::string& text, const std::string& row) {
  for (const std::string& each : Rows(text)) {
    if (each == row) return true;
  }
  return false;
}

class WineConsole : public testing::Test {
 protected:
  void SetUp() override {
    if (OnPath("wine").empty()) GTEST_SKIP() << "wine is not installed";
    struct stat info;
    for (const char* file : {"quadsolve.com", "timesdrill.com", "console_parent.exe"}) {
      if (stat((kPrograms + "/" + file).c_str(), &info) != 0) {
        GTEST_SKIP() << "no " << file << " in " << kPrograms << " (MinGW-w64 missing?)";
      }
    }
    setenv("WINEPREFIX", kPrefix.c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    std::string reason;
    if (!StartDesktop(desktop, reason)) {
      if (reason.find("not installed") != std::string::npos) GTEST_SKIP() << reason;
      FAIL() << reason;
    }
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    folder = kArtifacts + "/" + test->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    screenFile = folder + "/screen.txt";
  }

  void TearDown() override {
    Kill(program);
    int status = 0;
    RunOnDisplay(desktop, OnPath("wineserver"), {"-k"}, "", status);
    StopDesktop(desktop);
  }

  // Copies the program and the parent to the deep folder on drive C: and
  // opens wineconsole running the program under the parent; waits for the
  // console window by the title the program gives it.
  void Start(const std::string& name) {
    std::string unixFolder = kPrefix + "/drive_c/" + kFolder;
    for (char& c : unixFolder) {
      if (c == '\\') c = '/';
    }
    std::filesystem::create_directories(unixFolder);
    for (const std::string& file : {name + ".com", std::string("console_parent.exe")}) {
      std::filesystem::copy_file(kPrograms + "/" + file, unixFolder + "/" + file,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    path = "C:\\" + kFolder + "\\" + name + ".com";
    ASSERT_GT(path.size(), 79u) << "the path must run past what a title holds";
    std::string launcher = folder + "/run.sh";
    std::ofstream(launcher) << "#!/bin/sh\nexec '" << OnPath("wine") << "' wineconsole 'C:\\" << kFolder
                            << "\\console_parent.exe' --screen-to '" << WindowsPath(screenFile) << "' '"
                            << path << "'\n";
    chmod(launcher.c_str(), 0755);
    program = Launch(desktop, launcher);
    ASSERT_GT(program.pid, 0);
    console = WaitForWindowTitled(desktop, RunningTitle(path), 30000);
    ASSERT_NE(console, 0u) << "no console window titled " << RunningTitle(path)
                           << "; the windows: " << testing::PrintToString(WindowTitles(desktop))
                           << "; Wine printed: " << program.printed;
  }

  std::string Shown() {
    std::ifstream file(screenFile);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  // Waits until the console shows the row (the whole of one row); gives
  // what it showed last.
  std::string WaitForRow(const std::string& row, int timeoutMs = 10000) {
    std::string shown;
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
      shown = Shown();
      if (HasRow(shown, row)) break;
      Pause(50);
    }
    return shown;
  }

  // The console window's title as the window manager shows it.
  std::string WindowName() {
    Atom type = 0;
    std::vector<std::uint8_t> name = Property(desktop.connection, console, "WM_NAME", type);
    return std::string(name.begin(), name.end());
  }

  // The title the console had before the program, from the parent.
  std::string TitleBefore() {
    std::vector<std::string> rows = Rows(Shown());
    const std::string mark = "[title] ";
    if (rows.empty() || rows[0].rfind(mark, 0) != 0) return "";
    return rows[0].substr(mark.size());
  }

  void Type(const std::string& text) {
    ASSERT_TRUE(Xdotool(desktop, {"type", "--delay", "30", "--", text}));
  }
  void Key(const std::string& keys) { ASSERT_TRUE(Xdotool(desktop, {"key", "--delay", "30", keys})); }

  // The run has ended with status; the console is given back to its parent
  // with the title from before and the input's modes kept, and a line typed
  // there is echoed and read as a line.
  void ExpectGivenBack(int status) {
    std::string end = "[exit status " + std::to_string(status) + "]";
    std::string shown = WaitForRow(end);
    ASSERT_TRUE(HasRow(shown, end)) << shown;
    EXPECT_TRUE(HasRow(shown, "[input mode kept]")) << shown;
    std::string before = TitleBefore();
    EXPECT_FALSE(before.empty()) << shown;
    for (int waited = 0; waited <= 5000 && WindowName() != before; waited += 50) Pause(50);
    EXPECT_EQ(WindowName(), before) << "the title was not given back";
    Type("next");
    Key("Return");
    shown = WaitForRow("[read] next");
    EXPECT_TRUE(HasRow(shown, "[read] next")) << shown;
    // The console itself echoed the line, on a row after the status.
    std::vector<std::string> rows = Rows(shown);
    auto at = std::find(rows.begin(), rows.end(), end);
    ASSERT_NE(at, rows.end());
    EXPECT_TRUE(std::find(at, rows.end(), "next") != rows.end()) << shown;
    EXPECT_TRUE(WaitForEnd(program, 10000)) << "wineconsole did not end with its program";
  }

  VirtualDesktop desktop;
  LaunchedProgram program;
  std::string folder;      // the test's own, for the launcher and the screen
  std::string screenFile;  // what the console shows, as the parent writes it
  std::string path;        // the program as Windows names it
  Window console = 0;
};

const std::string kFirstPrompt = "Please enter the x square term of the quadratic equation  ";
const std::string kSecondPrompt = "Please enter the x term of the quadratic equation  ";

TEST_F(WineConsole, SolverDialogueTypedWithNoClick) {
  Start("quadsolve");
  if (HasFatalFailure()) return;
  std::string shown = WaitForRow(kFirstPrompt.substr(0, kFirstPrompt.size() - 2));
  ASSERT_TRUE(HasRow(shown, kFirstPrompt.substr(0, kFirstPrompt.size() - 2))) << shown;
  // The title holds the path's first 79 characters while the program runs.
  EXPECT_EQ(WindowName(), RunningTitle(path));
  EXPECT_NE(TitleBefore(), RunningTitle(path));
  // The keys go to the window that opened, with no click; the program
  // echoes them and Backspace takes one back.
  Type("1x");
  shown = WaitForRow(kFirstPrompt + "1x");
  ASSERT_TRUE(HasRow(shown, kFirstPrompt + "1x")) << shown;
  Key("BackSpace");
  Key("Return");
  shown = WaitForRow(kSecondPrompt.substr(0, kSecondPrompt.size() - 2));
  ASSERT_TRUE(HasRow(shown, kFirstPrompt + "1")) << shown;
  Type("2");
  Key("Return");
  Type("1");
  Key("Return");
  // The verdict is longer than the console's 80 columns: it goes on in the
  // next row.
  shown = WaitForRow("[exit status 0]");
  std::vector<std::string> rows = Rows(shown);
  auto verdict = std::find(rows.begin(), rows.end(),
                           "This equation has two double roots, they are   -1.0000000000E+00-1.0000000000E+0");
  ASSERT_NE(verdict, rows.end()) << shown;
  ASSERT_NE(verdict + 1, rows.end());
  EXPECT_EQ(*(verdict + 1), "0") << shown;
  ExpectGivenBack(0);
}

TEST_F(WineConsole, DrillProblemAnsweredFromTheScreen) {
  Start("timesdrill");
  if (HasFatalFailure()) return;
  // The problem: the first factor, "X" and the second, then a rule.
  std::vector<std::string> rows;
  for (int waited = 0; waited <= 10000; waited += 50) {
    rows = Rows(Shown());
    if (rows.size() >= 4 && !rows[3].empty() && rows[3].find_first_not_of('_') == std::string::npos) break;
    Pause(50);
  }
  ASSERT_GE(rows.size(), 4u) << testing::PrintToString(rows);
  ASSERT_EQ(rows[2].substr(0, 1), "X") << testing::PrintToString(rows);
  int product = std::stoi(rows[1]) * std::stoi(rows[2].substr(1));
  EXPECT_EQ(WindowName(), RunningTitle(path));
  Type(std::to_string(product));
  Key("Return");
  std::string shown = WaitForRow("You are correct!");
  EXPECT_TRUE(HasRow(shown, std::to_string(product))) << shown;
  EXPECT_TRUE(HasRow(shown, "You are correct!")) << shown;
  ExpectGivenBack(0);
}

// Ctrl+C, and Ctrl+Break as wineconsole gives it (a key of the input, not
// the control handler), end the run at once with 255, the cursor on a
// fresh row, and the console back as it was.
TEST_F(WineConsole, BreakKeysDuringTheReadEndWith255) {
  for (const char* keys : {"ctrl+c", "ctrl+Pause"}) {
    SCOPED_TRACE(keys);
    Start("quadsolve");
    if (HasFatalFailure()) return;
    Type("12");
    std::string shown = WaitForRow(kFirstPrompt + "12");
    ASSERT_TRUE(HasRow(shown, kFirstPrompt + "12")) << shown;
    Key(keys);
    ExpectGivenBack(255);
    shown = Shown();
    std::vector<std::string> rows = Rows(shown);
    auto typed = std::find(rows.begin(), rows.end(), kFirstPrompt + "12");
    ASSERT_NE(typed, rows.end()) << shown;
    ASSERT_NE(typed + 1, rows.end());
    EXPECT_EQ(*(typed + 1), "[exit status 255]") << "no fresh row after the break:\n" << shown;
    int status = 0;
    RunOnDisplay(desktop, OnPath("wineserver"), {"-w"}, "", status);
  }
}

// An answer that is not a number: the system's message box, a window of
// its own, with nothing written on the console; answered with Enter, the
// run ends with 106.
TEST_F(WineConsole, ErrorIsTheMessageBoxAnsweredWithEnter) {
  Start("quadsolve");
  if (HasFatalFailure()) return;
  Type("12x");
  std::string shown = WaitForRow(kFirstPrompt + "12x");
  ASSERT_TRUE(HasRow(shown, kFirstPrompt + "12x")) << shown;
  Key("Return");
  Window box = WaitForWindowTitled(desktop, "Error", 10000);
  ASSERT_NE(box, 0u) << "no message box; the console shows:\n" << Shown();
  EXPECT_NE(box, console);
  // The program waits for the answer, its title kept, nothing on the
  // console about the error.
  EXPECT_TRUE(StillRunningAfter(program, 300));
  EXPECT_EQ(WindowName(), RunningTitle(path));
  EXPECT_EQ(Shown().find("Runtime error"), std::string::npos) << Shown();
  // The box has the keyboard: Enter with no click answers it.
  Key("Return");
  ExpectGivenBack(106);
  EXPECT_EQ(Shown().find("Runtime error"), std::string::npos) << Shown();
}

// The Enter that ends the answer, held on past the box's opening and the
// keyboard's repeat delay, answers nothing: neither its repeats nor its
// release do; a fresh Enter then does.
TEST_F(WineConsole, AnEnterHeldFromBeforeTheBoxDoesNotAnswerIt) {
  Start("quadsolve");
  if (HasFatalFailure()) return;
  Type("12x");
  std::string shown = WaitForRow(kFirstPrompt + "12x");
  ASSERT_TRUE(HasRow(shown, kFirstPrompt + "12x")) << shown;
  ASSERT_TRUE(Xdotool(desktop, {"keydown", "Return"}));
  Window box = WaitForWindowTitled(desktop, "Error", 10000);
  // Held for two seconds all told, the repeats coming for most of them.
  Pause(2000);
  ASSERT_TRUE(Xdotool(desktop, {"keyup", "Return"}));
  ASSERT_NE(box, 0u) << "no message box; the console shows:\n" << Shown();
  // Still up a moment after the release, and the run not ended.
  EXPECT_EQ(WaitForRow("[exit status 106]", 500).find("[exit status"), std::string::npos)
      << "the held Enter answered the box";
  EXPECT_EQ(WaitForWindowTitled(desktop, "Error", 1000), box) << "the box went away";
  Key("Return");
  ExpectGivenBack(106);
}

}  // namespace
