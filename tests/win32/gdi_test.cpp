// The Windows build's console window, run under Wine on a virtual X server
// with a window manager: started as Explorer starts a program (no terminal,
// no standard input of its own), typed into with xdotool, its screen read
// back cell by cell. GDI under Wine draws its own way, so the glyphs to read
// by are the ones the window drew itself: the first prompt's characters and
// a calibration line typed there (and then taken back with Backspace).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/desktop.h"
#include "tests/support/programs.h"

namespace {

constexpr int kColumns = 80;
constexpr int kLines = 25;

const std::string kPrograms = WINDOWS_PROGRAMS_DIR;
const std::string kPrefix = WINE_PREFIX;
const std::string kArtifacts = ARTIFACT_DIR;

const std::string kPrompts[] = {
    kQuadsolveFirstPrompt,
    "Please enter the x term of the quadratic equation  ",
    "Please enter the constant term of the quadratic equation  ",
};
// What the later screens hold beyond the first prompt's letters; short
// enough to stay on the prompt's line, so that Backspace takes it all back.
const std::string kCalibration = "T0123456789+-.Ebwy";

// The folder on Wine's drive C: the programs are copied to and run from, as
// a user unpacks them anywhere; a blank in it, as Windows folders have.
const std::string kFolder = "Console Arithmetic";

// One cell's pixels.
using CellPixels = std::vector<std::uint8_t>;

CellPixels CellAt(const Picture& picture, int column, int line, int width, int height) {
  CellPixels cell;
  cell.reserve(static_cast<std::size_t>(width) * height * 3);
  for (int y = line * height; y < (line + 1) * height; ++y) {
    auto row = picture.rgb.begin() + (static_cast<std::ptrdiff_t>(y) * picture.width + column * width) * 3;
    cell.insert(cell.end(), row, row + width * 3);
  }
  return cell;
}

bool HasInk(const CellPixels& cell) {
  for (std::uint8_t value : cell) {
    if (value < 128) return true;
  }
  return false;
}

class WindowsConsoleWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (OnPath("wine").empty()) GTEST_SKIP() << "wine is not installed";
    struct stat info;
    if (stat(Exe("quadsolve").c_str(), &info) != 0) {
      GTEST_SKIP() << "no Windows build in " << kPrograms << " (MinGW-w64 missing?)";
    }
    // Every Wine program the test runs, its server included, uses the
    // test run's prefix.
    setenv("WINEPREFIX", kPrefix.c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    std::string reason;
    if (!StartDesktop(desktop, reason)) {
      if (reason.find("not installed") != std::string::npos) GTEST_SKIP() << reason;
      FAIL() << reason;
    }
  }

  void TearDown() override {
    Kill(program);
    // The prefix's server and its helpers go with the desktop they drew on.
    int status = 0;
    RunOnDisplay(desktop, OnPath("wineserver"), {"-k"}, "", status);
    StopDesktop(desktop);
  }

  static std::string Exe(const std::string& name) { return kPrograms + "/" + name + ".exe"; }

  // Starts the program under Wine as Explorer would, from a folder on drive
  // C:, and waits for its window by title.
  void Start(const std::string& name) {
    std::string folder = kPrefix + "/drive_c/" + kFolder;
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(Exe(name), folder + "/" + name + ".exe",
                               std::filesystem::copy_options::overwrite_existing);
    exe = "C:\\" + kFolder + "\\" + name + ".exe";
    std::string launcher = kArtifacts + "/run-" + name + ".sh";
    mkdir(kArtifacts.c_str(), 0755);
    // Standard output goes nowhere, as a program started from Explorer has
    // it: a pipe there would get the piped dialogue. Wine's own complaints
    // still reach the test on standard error.
    std::ofstream(launcher) << "#!/bin/sh\nexec '" << OnPath("wine") << "' '" << exe
                            << "' >/dev/null\n";
    chmod(launcher.c_str(), 0755);
    program = Launch(desktop, launcher);
    ASSERT_GT(program.pid, 0);
    console = WaitForWindowTitled(desktop, RunningTitle(exe), 30000);
    ASSERT_NE(console, 0u) << "no window titled " << RunningTitle(exe)
                           << "; the program printed: " << program.printed;
    Geometry inside = GeometryOf(desktop, console);
    cellWidth = inside.width / kColumns;
    cellHeight = inside.height / kLines;
    ASSERT_GT(cellWidth, 0);
    ASSERT_EQ(inside.width, cellWidth * kColumns) << "the window's inside is not 80 cells wide";
    ASSERT_EQ(inside.height, cellHeight * kLines) << "the window's inside is not 25 cells high";
    ASSERT_TRUE(Xdotool(desktop, {"windowactivate", "--sync", std::to_string(console)}));
  }

  Picture Shot() { return Screenshot(desktop, console, kColumns * cellWidth, kLines * cellHeight); }

  // Waits until the cell shows ink (or, with ink false, none).
  bool WaitForInk(int column, int line, bool ink = true, int timeoutMs = 10000) {
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
      if (HasInk(CellAt(Shot(), column, line, cellWidth, cellHeight)) == ink) return true;
      Pause(50);
    }
    return false;
  }

  void Type(const std::string& text) {
    ASSERT_TRUE(Xdotool(desktop, {"type", "--delay", "30", "--", text}));
  }
  void Key(const std::string& keys) { ASSERT_TRUE(Xdotool(desktop, {"key", "--delay", "30", keys})); }

  // Learns the window's glyphs from the first prompt and the calibration
  // line typed after it, then takes the line back with Backspace.
  void Calibrate() {
    const std::string& prompt = kPrompts[0];
    ASSERT_TRUE(WaitForInk(static_cast<int>(prompt.size()) - 3, 0)) << "no first prompt";
    Type(kCalibration);
    int end = static_cast<int>(prompt.size() + kCalibration.size());
    ASSERT_TRUE(WaitForInk(end - 1, 0)) << "the calibration line did not appear";
    Picture picture = Shot();
    std::string line = prompt + kCalibration;
    for (int column = 0; column < end; ++column) {
      glyphs[CellAt(picture, column, 0, cellWidth, cellHeight)] = line[column];
    }
    // A blank cell after the line: the caret may be on the one at the cursor.
    glyphs[CellAt(picture, end + 1, 0, cellWidth, cellHeight)] = ' ';
    for (std::size_t i = 0; i < kCalibration.size(); ++i) Key("BackSpace");
    ASSERT_TRUE(WaitForInk(static_cast<int>(prompt.size()), 0, false))
        << "Backspace left the typed characters on screen";
  }

  // The screen's lines as read, '?' for a cell that matches no glyph. The
  // cell at caretColumn, caretLine reads as blank when it matches none: the
  // caret may be on it. A window smaller than the screen is read as columns
  // x lines cells from its top left.
  std::vector<std::string> Read(int caretColumn = -1, int caretLine = -1, int columns = kColumns,
                                int rows = kLines) {
    Picture picture = Screenshot(desktop, console, columns * cellWidth, rows * cellHeight);
    std::vector<std::string> lines;
    for (int line = 0; line < rows; ++line) {
      std::string text;
      for (int column = 0; column < columns; ++column) {
        auto found = glyphs.find(CellAt(picture, column, line, cellWidth, cellHeight));
        bool caret = column == caretColumn && line == caretLine;
        text += found != glyphs.end() ? found->second : caret ? ' ' : '?';
      }
      while (!text.empty() && text.back() == ' ') text.pop_back();
      lines.push_back(text);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }

  // Waits until the screen reads as lines, the caret (if any) after the last
  // one's text; gives the last reading.
  std::string WaitForScreen(const std::vector<std::string>& lines, int timeoutMs = 10000) {
    int caretLine = static_cast<int>(lines.size()) - 1;
    int caretColumn = caretLine >= 0 ? static_cast<int>(lines.back().size()) : -1;
    std::vector<std::string> seen;
    for (int waited = 0; waited <= timeoutMs; waited += 100) {
      seen = Read(caretColumn, caretLine);
      if (seen == lines) break;
      Pause(100);
    }
    return Joined(seen);
  }

  // A line as the screen reads it, without the blanks at its end.
  static std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  static std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "|" + line + "|\n";
    return text;
  }

  // Whether the caret showed at the cell in any of the screenshots taken
  // over ms, the system blinking it: its bar darkens the cell's bottom row.
  bool CaretSeen(int column, int line, int ms) {
    for (int waited = 0; waited < ms; waited += 40) {
      Picture picture = Shot();
      int y = (line + 1) * cellHeight - 1;
      for (int x = column * cellWidth; x < (column + 1) * cellWidth; ++x) {
        if (picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3] < 128) return true;
      }
      Pause(40);
    }
    return false;
  }

  // Types the three coefficients, each with Enter.
  void Answer(const std::string& a, const std::string& b, const std::string& c) {
    for (const std::string& answer : {a, b, c}) {
      Type(answer);
      Key("Return");
    }
  }

  // The window as the user sees it, with the frame and title the window
  // manager gives it.
  void SaveScreenshot(const std::string& name, Window window) {
    mkdir(kArtifacts.c_str(), 0755);
    Picture screen = ScreenshotOfScreen(desktop);
    Geometry inside = GeometryOf(desktop, window);
    std::vector<long> frame = LongProperty(desktop, window, "_NET_FRAME_EXTENTS");
    frame.resize(4, 0);  // left, right, top, bottom
    int left = std::max(0, inside.x - static_cast<int>(frame[0]));
    int top = std::max(0, inside.y - static_cast<int>(frame[2]));
    int right = std::min(screen.width, inside.x + inside.width + static_cast<int>(frame[1]));
    int bottom = std::min(screen.height, inside.y + inside.height + static_cast<int>(frame[3]));
    Picture framed;
    framed.width = right - left;
    framed.height = bottom - top;
    for (int y = top; y < bottom; ++y) {
      auto row = screen.rgb.begin() + (static_cast<std::ptrdiff_t>(y) * screen.width + left) * 3;
      framed.rgb.insert(framed.rgb.end(), row, row + framed.width * 3);
    }
    EXPECT_TRUE(WritePng(framed, kArtifacts + "/" + name));
  }

  VirtualDesktop desktop;
  LaunchedProgram program;
  std::string exe;  // the program as Windows names it
  // Waits until a window of columns x rows cells reads as lines, the caret
  // at caretColumn, caretLine of the window; gives the last reading.
  std::string WaitForView(const std::vector<std::string>& lines, int columns, int rows,
                          int caretColumn, int caretLine) {
    std::vector<std::string> seen;
    for (int waited = 0; waited <= 10000; waited += 100) {
      seen = Read(caretColumn, caretLine, columns, rows);
      if (seen == lines) break;
      Pause(100);
    }
    return Joined(seen);
  }

  // Waits until the window's inside is not of the size given; gives its
  // last geometry.
  Geometry WaitForNewSize(const Geometry& before, int timeoutMs = 10000) {
    Geometry now = GeometryOf(desktop, console);
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
      now = GeometryOf(desktop, console);
      if (now.width != before.width || now.height != before.height) break;
      Pause(50);
    }
    return now;
  }

  Window console = 0;
  int cellWidth = 0;
  int cellHeight = 0;
  std::map<CellPixels, char> glyphs;
};

TEST_F(WindowsConsoleWindow, SolverDialogueEndsInTheInactiveWindowUntilClosed) {
  Start("quadsolve");
  if (HasFatalFailure()) return;
  Calibrate();
  if (HasFatalFailure()) return;
  EXPECT_EQ(Title(desktop, console), RunningTitle(exe));
  Answer("1", "-3", "2");
  const std::vector<std::string> verdict = {
      kPrompts[0] + "1", kPrompts[1] + "-3", kPrompts[2] + "2",
      "The roots of this equation are   2.0000000000E+00   1.0000000000E+00"};
  ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(exe), 10000)) << Title(desktop, console);
  EXPECT_EQ(WaitForScreen(verdict), Joined(verdict));
  SaveScreenshot("windows-window.png", console);

  // The inactive window takes no typing and no break key, and stays.
  Type("99");
  Key("Return");
  Key("ctrl+c");
  EXPECT_TRUE(StillRunningAfter(program, 500));
  EXPECT_EQ(WaitForScreen(verdict), Joined(verdict));

  CloseButton(desktop, console);
  ASSERT_TRUE(WaitForEnd(program, 10000));
  EXPECT_EQ(program.status, 0) << program.printed;
}

// The Windows libraries a process has mapped, by file name in lower case.
std::set<std::string> MappedLibraries(pid_t pid) {
  std::set<std::string> found;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::string name = line.substr(line.find_last_of('/') + 1);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0) found.insert(name);
  }
  return found;
}

// A screen reader's view of the window, through the tests' own client: UI
// Automation's element (its name, and a document as its control type) and
// Active Accessibility's client object (its name, the text role, and the
// screen's rows as its value), at the prompt, after digits are typed and
// after the verdict; and the value-change and name-change events that a
// reader following the screen hears. The Text pattern itself is not read:
// Wine has no client side for it. Until a reader asks, the readers'
// libraries are not loaded.
TEST_F(WindowsConsoleWindow, ScreenReaderReadsThePromptTheEchoAndTheVerdict) {
  std::string reader = kPrograms + "/screen_reader.exe";
  struct stat info;
  if (stat(reader.c_str(), &info) != 0) GTEST_SKIP() << "no screen reader client in " << kPrograms;
  Start("quadsolve");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitForInk(static_cast<int>(kPrompts[0].size()) - 3, 0)) << "no first prompt";

  // The readers' libraries, which Wine's own start loads none of.
  const char* readerLibraries[] = {"uiautomationcore.dll", "oleacc.dll", "oleaut32.dll"};
  std::set<std::string> mapped = MappedLibraries(program.pid);
  ASSERT_TRUE(mapped.count("user32.dll")) << "the program's libraries cannot be read from /proc";
  for (const char* library : readerLibraries) {
    EXPECT_FALSE(mapped.count(library)) << library << " loaded with no reader asking";
  }

  // One reading, once the value reads as wanted (the client waits 10 s at most).
  auto readingOf = [&](const std::string& value) {
    std::string launcher = kArtifacts + "/read.sh";
    std::ofstream(launcher) << "#!/bin/sh\nexec '" << OnPath("wine") << "' '" << reader << "' read '" << value
                            << "'\n";
    chmod(launcher.c_str(), 0755);
    LaunchedProgram read = Launch(desktop, launcher);
    EXPECT_TRUE(WaitForEnd(read, 30000)) << "the reader did not end";
    EXPECT_EQ(read.status, 0) << read.printed;
    Kill(read);
    return read.printed;
  };
  // What the client prints of a reading: a CR LF in a text as "\n".
  auto expected = [&](const std::string& title, const std::string& value) {
    return "uia-name: " + title + "\nuia-control-type: 50030\nmsaa-name: " + title +
           "\nmsaa-role: 42\nmsaa-value: " + value + "\n";
  };
  auto printedLines = [](const std::string& printed) {
    // Wine's own complaints on standard error are not the reader's.
    std::string lines;
    std::size_t at = 0;
    while (at < printed.size()) {
      std::size_t end = printed.find('\n', at);
      std::string line = printed.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (line.rfind("uia", 0) == 0 || line.rfind("msaa", 0) == 0) lines += line + "\n";
      at = end == std::string::npos ? printed.size() : end + 1;
    }
    return lines;
  };

  std::string prompt = kPrompts[0];
  EXPECT_EQ(printedLines(readingOf(prompt)), expected(RunningTitle(exe), prompt));
  mapped = MappedLibraries(program.pid);
  for (const char* library : readerLibraries) {
    EXPECT_TRUE(mapped.count(library)) << library << " not loaded once a reader asked";
  }

  // A reader that follows the screen: the events it hears.
  std::string listener = kArtifacts + "/listen.sh";
  std::ofstream(listener) << "#!/bin/sh\nexec '" << OnPath("wine") << "' '" << reader << "' events\n";
  chmod(listener.c_str(), 0755);
  LaunchedProgram events = Launch(desktop, listener);
  ASSERT_TRUE(WaitForPrinted(events, "listening", 30000)) << events.printed;

  Type("12");
  EXPECT_EQ(printedLines(readingOf(prompt + "12")), expected(RunningTitle(exe), prompt + "12"));
  EXPECT_TRUE(WaitForPrinted(events, "value-change: " + prompt + "12\n")) << events.printed;

  // Backspace takes a digit back: the value follows.
  Key("BackSpace");
  EXPECT_TRUE(WaitForPrinted(events, "value-change: " + prompt + "1\n")) << events.printed;
  Key("Return");
  std::string second = prompt + "1\\n" + kPrompts[1];
  EXPECT_TRUE(WaitForPrinted(events, "value-change: " + second + "\n")) << events.printed;
  Type("-3");
  Key("Return");
  Type("2");
  Key("Return");
  ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(exe), 10000)) << Title(desktop, console);
  std::string verdict = second + "-3\\n" + kPrompts[2] + "2\\n" +
                        "The roots of this equation are   2.0000000000E+00   1.0000000000E+00\\n";
  EXPECT_TRUE(WaitForPrinted(events, "name-change: " + InactiveTitle(exe) + "\n")) << events.printed;
  EXPECT_TRUE(WaitForPrinted(events, "value-change: " + verdict + "\n")) << events.printed;
  EXPECT_EQ(printedLines(readingOf(verdict)), expected(InactiveTitle(exe), verdict));
  Kill(events);

  CloseButton(desktop, console);
  ASSERT_TRUE(WaitForEnd(program, 10000));
  EXPECT_EQ(program.status, 0) << program.printed;
}

// The window titled title anywhere in the window tree: on a Wine desktop
// the programs' windows are inside the desktop's.
Window FindWindowTitled(const VirtualDesktop& desktop, Window under, const std::string& title) {
  if (Title(desktop, under) == title) return under;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(desktop.connection, under, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) found = FindWindowTitled(desktop, children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

// Started by Explorer, on a Wine desktop of its own as the user's, and typed
// into with no click: the window has the keyboard from the start, every
// time. The answers typed reach the dialogue when the window's title turns
// to the inactive one after the verdict.
TEST_F(WindowsConsoleWindow, KeysTypedWithNoClickReachTheWindowExplorerStarted) {
  std::string folder = kPrefix + "/drive_c/" + kFolder;
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(Exe("quadsolve"), folder + "/quadsolve.exe",
                             std::filesystem::copy_options::overwrite_existing);
  exe = "C:\\" + kFolder + "\\quadsolve.exe";
  mkdir(kArtifacts.c_str(), 0755);
  std::string launcher = kArtifacts + "/explorer-quadsolve.sh";
  std::ofstream(launcher) << "#!/bin/sh\nexec '" << OnPath("wine")
                          << "' explorer /desktop=shell,1024x768 start /wait '" << exe
                          << "' </dev/null >/dev/null\n";
  chmod(launcher.c_str(), 0755);
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    program = Launch(desktop, launcher);
    ASSERT_GT(program.pid, 0);
    Window window = 0;
    for (int waited = 0; waited <= 30000 && window == 0; waited += 50) {
      window = FindWindowTitled(desktop, DefaultRootWindow(desktop.connection), RunningTitle(exe));
      if (window == 0) Pause(50);
    }
    ASSERT_NE(window, 0u) << "no window titled " << RunningTitle(exe);
    // The first prompt drawn: the read waits.
    bool drawn = false;
    for (int waited = 0; waited <= 10000 && !drawn; waited += 50) {
      Picture picture = Screenshot(desktop, window);
      drawn = std::any_of(picture.rgb.begin(), picture.rgb.end(), [](std::uint8_t v) { return v < 128; });
      if (!drawn) Pause(50);
    }
    ASSERT_TRUE(drawn) << "the window shows no prompt";
    Answer("1", "2", "1");
    EXPECT_TRUE(WaitForTitle(desktop, window, InactiveTitle(exe), 10000))
        << "the typed answers did not reach the window (or the window found was a console's "
           "that went away): its title is '" << Title(desktop, window) << "'";
    Kill(program);
    int status = 0;
    RunOnDisplay(desktop, OnPath("wineserver"), {"-k"}, "", status);
    RunOnDisplay(desktop, OnPath("wineserver"), {"-w"}, "", status);
  }
}

TEST_F(WindowsConsoleWindow, CaretOnlyWhileAReadWaitsInTheFocusedWindow) {
  Start("quadsolve");
  if (HasFatalFailure()) return;
  Calibrate();
  if (HasFatalFailure()) return;
  int column = static_cast<int>(kPrompts[0].size());
  EXPECT_TRUE(CaretSeen(column, 0, 2000)) << "no caret while the read waits";
  Window other = MakeOtherWindow(desktop);
  ASSERT_TRUE(Xdotool(desktop, {"windowactivate", "--sync", std::to_string(other)}));
  EXPECT_FALSE(CaretSeen(column, 0, 1500)) << "a caret without the focus";
  ASSERT_TRUE(Xdotool(desktop, {"windowactivate", "--sync", std::to_string(console)}));
  EXPECT_TRUE(CaretSeen(column, 0, 2000)) << "no caret once the focus is back";

  Answer("1", "2", "1");
  ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(exe), 10000));
  EXPECT_FALSE(CaretSeen(0, 4, 1500)) << "a caret in the inactive window";
}

// A run-time error shows the system's box over the console: titled "Error"
// (no caption of its own), owned by no window, kept above the others; once
// it is answered the run ends with the error's number.
TEST_F(WindowsConsoleWindow, ErrorBoxAnsweredEndsWithTheErrorsNumber) {
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    int status;
    bool closeConsole;  // the console closed instead of the box answered
  };
  const Case cases[] = {
      {"a number that does not read", {"12x"}, 106, false},
      {"no x square term: the division by zero", {"0", "1", "1"}, 200, false},
      {"the console closed while the box waits", {"12x"}, 106, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start("quadsolve");
    if (HasFatalFailure()) return;
    Calibrate();
    if (HasFatalFailure()) return;
    for (const std::string& answer : c.answers) {
      Type(answer);
      Key("Return");
    }
    Window box = WaitForWindowTitled(desktop, "Error", 10000);
    ASSERT_NE(box, 0u) << "no error box";
    EXPECT_TRUE(LongProperty(desktop, box, "WM_TRANSIENT_FOR").empty()) << "the box has an owner";
    std::vector<std::string> states;
    for (long atom : LongProperty(desktop, box, "_NET_WM_STATE")) states.push_back(AtomName(desktop, atom));
    EXPECT_NE(std::find(states.begin(), states.end(), "_NET_WM_STATE_ABOVE"), states.end())
        << "the box is not kept above";
    if (c.status == 106 && !c.closeConsole) SaveScreenshot("windows-error-box.png", box);
    // The console stays as it was, not inactive, while the box waits.
    EXPECT_TRUE(StillRunningAfter(program, 300));
    EXPECT_EQ(Title(desktop, console), RunningTitle(exe));
    if (c.closeConsole) {
      CloseButton(desktop, console);
    } else {
      ASSERT_TRUE(Xdotool(desktop, {"windowactivate", "--sync", std::to_string(box)}));
      Key("Return");
    }
    ASSERT_TRUE(WaitForEnd(program, 10000));
    EXPECT_EQ(program.status, c.status) << program.printed;
    int status = 0;
    RunOnDisplay(desktop, OnPath("wineserver"), {"-w"}, "", status);
  }
}

// The Enter that ends the answer, held on past the box's opening and the
// keyboard's repeat delay (660 ms), answers nothing: neither its repeats nor
// its release do; a fresh Enter then does.
TEST_F(WindowsConsoleWindow, AnEnterHeldFromBeforeTheBoxDoesNotAnswerIt) {
  Start("quadsolve");
  if (HasFatalFailure()) return;
  Calibrate();
  if (HasFatalFailure()) return;
  Type("12x");
  const std::vector<std::string> typed = {kPrompts[0] + "12x"};
  EXPECT_EQ(WaitForScreen(typed), Joined(typed));
  ASSERT_TRUE(Xdotool(desktop, {"keydown", "Return"}));
  Window box = WaitForWindowTitled(desktop, "Error", 10000);
  // Held for two seconds all told, the repeats coming for most of them.
  bool stillShown = StillRunningAfter(program, 2000);
  ASSERT_TRUE(Xdotool(desktop, {"keyup", "Return"}));
  ASSERT_NE(box, 0u) << "no error box";
  EXPECT_TRUE(stillShown) << "the held Enter answered the box; status " << program.status;
  if (!stillShown) return;
  EXPECT_TRUE(StillRunningAfter(program, 300)) << "the release answered the box";
  EXPECT_EQ(WaitForWindowTitled(desktop, "Error", 1000), box) << "the box went away";
  ASSERT_TRUE(Xdotool(desktop, {"windowactivate", "--sync", std::to_string(box)}));
  Key("Return");
  ASSERT_TRUE(WaitForEnd(program, 10000));
  EXPECT_EQ(program.status, 106) << program.printed;
}

// Text selected with the mouse is copied to the clipboard, which the X
// side reads (xclip); text put on the clipboard there is pasted as if
// typed, each line end an Enter. The middle button has nothing to paste on
// Windows; Ctrl+C stays the break key, so copying is by the other keys.
TEST_F(WindowsConsoleWindow, SelectedTextIsCopiedAndPastedTextIsTyped) {
  const std::string xclip = OnPath("xclip");
  if (xclip.empty()) GTEST_SKIP() << "xclip is not installed";
  auto clipboard = [&](const std::string& expected) {
    int status = 0;
    std::string text;
    for (int waited = 0; waited <= 5000; waited += 50) {
      text = RunOnDisplay(desktop, xclip, {"-o", "-selection", "clipboard"}, "", status);
      if (status == 0 && text == expected) break;
      Pause(50);
    }
    return text;
  };
  auto setSelection = [&](const char* which, const std::string& text) {
    int status = 0;
    RunOnDisplay(desktop, xclip, {"-i", "-selection", which}, text, status);
    ASSERT_EQ(status, 0);
  };
  Start("quadsolve");
  if (HasFatalFailure()) return;
  Calibrate();
  if (HasFatalFailure()) return;
  Type("1");
  Key("Return");
  const std::vector<std::string> second = {kPrompts[0] + "1", Trimmed(kPrompts[1])};
  ASSERT_EQ(WaitForScreen(second), Joined(second));
  const std::string id = std::to_string(console);
  auto x = [&](int column) { return std::to_string(column * cellWidth + cellWidth / 2); };
  auto y = [&](int line) { return std::to_string(line * cellHeight + cellHeight / 2); };
  auto doubleClick = [&](int column, int line) {
    ASSERT_TRUE(Xdotool(desktop, {"mousemove", "--window", id, x(column), y(line), "click",
                                  "--repeat", "2", "--delay", "50", "1"}));
  };

  // A double click marks the word under the pointer; Ctrl+Insert copies it.
  doubleClick(9, 0);
  setSelection("clipboard", "something else");
  Key("ctrl+Insert");
  EXPECT_EQ(clipboard("enter"), "enter");

  // A drag marks from cell to cell in reading order, the blanks at a line's
  // end left out; Ctrl+Shift+C copies it.
  ASSERT_TRUE(Xdotool(desktop, {"mousemove", "--window", id, x(48), y(0), "mousedown", "1",
                                "mousemove", "--window", id, x(20), y(1), "mousemove", "--window",
                                id, x(5), y(1), "mouseup", "1"}));
  Key("ctrl+shift+c");
  EXPECT_EQ(clipboard("equation  1\nPlease"), "equation  1\nPlease");

  // The right button copies the selection and lets it go: the screen reads
  // as before, nothing typed and no break.
  doubleClick(13, 0);
  ASSERT_TRUE(Xdotool(desktop, {"mousemove", "--window", id, x(13), y(0), "click", "3"}));
  EXPECT_EQ(clipboard("the"), "the");
  EXPECT_EQ(WaitForScreen(second), Joined(second));
  EXPECT_EQ(Title(desktop, console), RunningTitle(exe));

  // Pasting types: the middle button nothing (were it to paste, the 9
  // would come before the minus), Ctrl+V, Ctrl+Shift+V and Shift+Insert the
  // clipboard, the right button too where nothing is selected; each paste
  // is on screen before the clipboard is set again.
  std::vector<std::string> typed = {kPrompts[0] + "1", kPrompts[1]};
  setSelection("primary", "9");
  setSelection("clipboard", "-");
  ASSERT_TRUE(Xdotool(desktop, {"mousemove", "--window", id, x(10), y(10), "click", "2"}));
  Key("ctrl+v");
  typed.back() += "-";
  EXPECT_EQ(WaitForScreen(typed), Joined(typed));
  setSelection("clipboard", "3");
  Key("ctrl+shift+v");
  typed.back() += "3";
  EXPECT_EQ(WaitForScreen(typed), Joined(typed));
  setSelection("clipboard", "\r\n2");
  ASSERT_TRUE(Xdotool(desktop, {"mousemove", "--window", id, x(10), y(10), "click", "3"}));
  typed.push_back(kPrompts[2] + "2");
  EXPECT_EQ(WaitForScreen(typed), Joined(typed));
  setSelection("clipboard", "\n");
  Key("shift+Insert");
  ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(exe), 10000)) << Title(desktop, console);
  typed.push_back("The roots of this equation are   2.0000000000E+00   1.0000000000E+00");
  EXPECT_EQ(WaitForScreen(typed), Joined(typed));
}

// Ctrl+plus and Ctrl+minus zoom the font and the window with it, typing
// nothing; Ctrl+0 goes back. A window made smaller shows the part of the
// screen around the cursor, which the navigation keys move and the echo
// brings back; made larger, its font grows to fill it.
TEST_F(WindowsConsoleWindow, ZoomAndResizeKeepTheWholeScreenOrTheCursorInSight) {
  Start("quadsolve");
  if (HasFatalFailure()) return;
  Calibrate();
  if (HasFatalFailure()) return;
  const Geometry start = GeometryOf(desktop, console);
  const std::vector<std::string> prompt = {Trimmed(kPrompts[0])};

  Key("ctrl+plus");
  Geometry larger = WaitForNewSize(start);
  EXPECT_GT(larger.height, start.height) << "Ctrl+plus made the window no larger";
  EXPECT_EQ(larger.width % kColumns, 0) << larger.width;
  EXPECT_EQ(larger.height % kLines, 0) << larger.height;
  Key("ctrl+minus");
  Geometry back = WaitForNewSize(larger);
  Key("ctrl+minus");
  Geometry smaller = WaitForNewSize(back);
  EXPECT_LT(smaller.height, start.height) << "Ctrl+minus made the window no smaller";
  Key("ctrl+0");
  Geometry reset = WaitForNewSize(smaller);
  EXPECT_EQ(reset.width, start.width);
  EXPECT_EQ(reset.height, start.height);
  EXPECT_EQ(WaitForScreen(prompt), Joined(prompt)) << "a zoom key typed into the answer";

  // 30 x 3 cells: the cursor, after the prompt at column 58, in sight at
  // the right.
  const int columns = 30, rows = 3;
  const int column = static_cast<int>(kPrompts[0].size());
  ASSERT_TRUE(Xdotool(desktop, {"windowsize", "--sync", std::to_string(console),
                                std::to_string(columns * cellWidth), std::to_string(rows * cellHeight)}));
  int left = column - columns + 1;
  EXPECT_EQ(WaitForView({Trimmed(kPrompts[0].substr(left))}, columns, rows, column - left, 0),
            Joined({Trimmed(kPrompts[0].substr(left))}))
      << "made smaller";
  Key("Home");
  EXPECT_EQ(WaitForView({kPrompts[0].substr(0, columns)}, columns, rows, -1, -1),
            Joined({kPrompts[0].substr(0, columns)}))
      << "Home";
  Type("7");
  left = column + 1 - columns + 1;
  std::string echoed = Trimmed((kPrompts[0] + "7").substr(left));
  EXPECT_EQ(WaitForView({echoed}, columns, rows, column + 1 - left, 0), Joined({echoed}))
      << "following the echo";

  // Half as large again as the whole screen was: the font grows with it,
  // and the line's ink reaches well past where it ended.
  auto inkEnd = [&](const Picture& picture) {
    int end = 0;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        if (picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3] < 128) end = std::max(end, x + 1);
      }
    }
    return end;
  };
  ASSERT_TRUE(Xdotool(desktop, {"windowsize", "--sync", std::to_string(console),
                                std::to_string(start.width * 3 / 2), std::to_string(start.height * 3 / 2)}));
  const int before = (column + 1) * cellWidth;
  int end = 0;
  for (int waited = 0; waited <= 10000; waited += 100) {
    end = inkEnd(Screenshot(desktop, console, start.width * 3 / 2, start.height * 3 / 2));
    if (end > before * 5 / 4) break;
    Pause(100);
  }
  EXPECT_GT(end, before * 5 / 4) << "the font did not grow with the window";

  Key("ctrl+0");
  for (int waited = 0; waited <= 10000; waited += 50) {
    reset = GeometryOf(desktop, console);
    if (reset.width == start.width && reset.height == start.height) break;
    Pause(50);
  }
  EXPECT_EQ(reset.width, start.width);
  EXPECT_EQ(reset.height, start.height);
  const std::vector<std::string> answered = {kPrompts[0] + "7"};
  EXPECT_EQ(WaitForScreen(answered), Joined(answered));
}

TEST_F(WindowsConsoleWindow, BreakKeysDuringTheReadLeaveTheInactiveWindow) {
  for (const char* keys : {"ctrl+c", "ctrl+Pause"}) {
    SCOPED_TRACE(keys);
    Start("quadsolve");
    if (HasFatalFailure()) return;
    Calibrate();
    if (HasFatalFailure()) return;
    Type("11");
    const std::vector<std::string> broken = {kPrompts[0] + "11"};
    EXPECT_EQ(WaitForScreen(broken), Joined(broken));
    Key(keys);
    ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(exe), 10000)) << Title(desktop, console);
    EXPECT_TRUE(StillRunningAfter(program, 300));
    EXPECT_EQ(WaitForScreen(broken), Joined(broken));  // no later statement ran
    CloseButton(desktop, console);
    ASSERT_TRUE(WaitForEnd(program, 10000));
    EXPECT_EQ(program.status, 255) << program.printed;
    int status = 0;
    RunOnDisplay(desktop, OnPath("wineserver"), {"-w"}, "", status);
  }
}

TEST_F(WindowsConsoleWindow, ClosingDuringTheReadEndsAtOnce) {
  Start("quadsolve");
  if (HasFatalFailure()) return;
  Calibrate();
  if (HasFatalFailure()) return;
  Type("5");
  CloseButton(desktop, console);
  ASSERT_TRUE(WaitForEnd(program, 10000));
  EXPECT_EQ(program.status, 255) << program.printed;
}

// The end of the session (wineboot -e, as a logoff) is the console going
// away: during the read the run ends with 255; in the inactive window after
// the verdict, with the verdict's status.
TEST_F(WindowsConsoleWindow, SessionEndIsTheConsoleGoingAway) {
  struct Case {
    bool answered;
    int status;
  };
  for (const Case& c : {Case{false, 255}, Case{true, 0}}) {
    SCOPED_TRACE(c.answered ? "after the verdict" : "during the read");
    Start("quadsolve");
    if (HasFatalFailure()) return;
    Calibrate();
    if (HasFatalFailure()) return;
    if (c.answered) {
      Answer("1", "2", "1");
      ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(exe), 10000)) << Title(desktop, console);
    } else {
      Type("7");
      const std::vector<std::string> typed = {kPrompts[0] + "7"};
      EXPECT_EQ(WaitForScreen(typed), Joined(typed));
    }
    int status = 0;
    RunOnDisplay(desktop, OnPath("wineboot"), {"-e"}, "", status);
    EXPECT_EQ(status, 0) << "wineboot -e failed";
    ASSERT_TRUE(WaitForEnd(program, 10000));
    EXPECT_EQ(program.status, c.status) << program.printed;
    RunOnDisplay(desktop, OnPath("wineserver"), {"-w"}, "", status);
  }
}

// The font follows the display's scale (Wine's resolution setting stands for
// the monitor's), and the window with its frame fits the screen, the font
// smaller where the whole screen would not fit at the usual size.
TEST_F(WindowsConsoleWindow, FontFollowsTheScaleAndTheWindowFitsTheScreen) {
  struct Case {
    const char* name;
    int width, height;  // the screen
    int dpi;            // Wine's resolution for the session
  };
  const Case cases[] = {
      {"a large screen at 96 dpi", 1280, 1024, 96},
      {"a large screen at 192 dpi", 2560, 2048, 192},
      {"a small screen at 96 dpi", 640, 400, 96},
  };
  int cellAt96 = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int status = 0;
    RunOnDisplay(desktop, OnPath("wineserver"), {"-k"}, "", status);
    StopDesktop(desktop);
    DesktopOptions options;
    options.width = c.width;
    options.height = c.height;
    std::string reason;
    ASSERT_TRUE(StartDesktop(desktop, reason, options)) << reason;
    RunOnDisplay(desktop, OnPath("wine"),
                 {"reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
                  "REG_DWORD", "/d", std::to_string(c.dpi), "/f"},
                 "", status);
    ASSERT_EQ(status, 0) << "the resolution could not be set";
    Start("quadsolve");  // the inside is whole cells, 80 x 25 of them
    if (HasFatalFailure()) return;
    Geometry inside = GeometryOf(desktop, console);
    EXPECT_GE(inside.x, 0);
    EXPECT_GE(inside.y, 0);
    EXPECT_LE(inside.x + inside.width, c.width);
    EXPECT_LE(inside.y + inside.height, c.height);
    if (c.width == 1280) cellAt96 = cellHeight;
    if (c.dpi == 192) {
      EXPECT_GE(cellHeight, 2 * cellAt96 - 2) << "the font did not follow the scale";
      EXPECT_LE(cellHeight, 2 * cellAt96 + 2) << "the font did not follow the scale";
    }
    if (c.width == 640) {
      EXPECT_LT(cellHeight, cellAt96) << "the font was not made smaller";
    }
    Kill(program);
  }
  int status = 0;
  RunOnDisplay(desktop, OnPath("wine"),
               {"reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                "/d", "96", "/f"},
               "", status);
}

}  // namespace
