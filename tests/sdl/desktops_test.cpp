// The console window and its error box on more desktops: GNOME's and KDE's
// compositors used directly over Wayland, each nested in an X server of the
// test's own (its output a window there, which the test types into and
// looks at), KDE's also on a virtual output; and xfwm4 on X11. Each is run
// under a session bus of its own, which goes with it. Skipped where the
// compositor or the window manager is not installed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "console/platform/sdl/box_layout.h"
#include "tests/sdl/window_support.h"

namespace {

// A compositor started as "dbus-run-session -- compositor arguments...",
// its socket wl-test in a runtime folder of the test's own, and its output
// the X window it opens on the test's X server where it is nested there.
class OnCompositor : public FromTheDesktop {
 protected:
  DesktopOptions Options() override {
    DesktopOptions options;
    options.windowManager = false;
    return options;
  }

  void SetUp() override {
    FromTheDesktop::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (OnPath("dbus-run-session").empty()) GTEST_SKIP() << "dbus-run-session is not installed";
    runtime = TestFolder() + "/compositor-" + std::to_string(++runs);
    std::filesystem::create_directories(runtime + "/home");
    chmod(runtime.c_str(), 0700);
  }

  void TearDown() override {
    Kill(program);
    StopCompositor();
    if (!runtime.empty()) std::filesystem::remove_all(runtime);
    FromTheDesktop::TearDown();
  }

  // Starts the compositor and waits for its socket and, when nested, for its
  // output window. The session bus's address is kept in the runtime folder.
  void StartCompositor(const std::vector<std::string>& command, bool nested,
                       const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    const std::string bus = runtime + "/bus-address";
    std::vector<std::string> arguments = {OnPath("dbus-run-session"), "--", "/bin/sh", "-c",
                                          "echo \"$DBUS_SESSION_BUS_ADDRESS\" > \"$0\"; exec \"$@\"",
                                          bus};
    arguments.insert(arguments.end(), command.begin(), command.end());
    compositor = fork();
    if (compositor == 0) {
      setsid();
      int quiet = open((runtime + "/compositor.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int nothing = open("/dev/null", O_RDONLY);
      dup2(nothing, 0);
      dup2(quiet, 1);
      dup2(quiet, 2);
      setenv("DISPLAY", desktop.display.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      setenv("HOME", (runtime + "/home").c_str(), 1);
      unsetenv("WAYLAND_DISPLAY");
      unsetenv("XDG_CONFIG_HOME");
      unsetenv("XDG_CACHE_HOME");
      unsetenv("XDG_DATA_HOME");
      for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> argv;
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    ASSERT_GT(compositor, 0);
    output = 0;
    bool listening = false;
    for (int waited = 0; waited < 20000 && (!listening || (nested && output == 0)); waited += 50) {
      listening = access((runtime + "/wl-test").c_str(), F_OK) == 0;
      if (listening && nested) {
        std::vector<std::string> titles = WindowTitles(desktop);
        if (!titles.empty()) output = WaitForWindowTitled(desktop, titles.front(), 100);
      }
      if (!listening || (nested && output == 0)) Pause(50);
    }
    ASSERT_TRUE(listening && (!nested || output != 0))
        << command.front() << " did not start: " << CompositorLog();
  }

  std::string CompositorLog() {
    std::ifstream log(runtime + "/compositor.log");
    std::stringstream text;
    text << log.rdbuf();
    return text.str();
  }

  // Ends the compositor, its session bus and whatever else it started.
  void StopCompositor() {
    if (compositor <= 0) return;
    kill(-compositor, SIGKILL);
    int waitStatus = 0;
    waitpid(compositor, &waitStatus, 0);
    compositor = -1;
  }

  // What the compositor's clients get: no X display.
  std::vector<std::string> Clients() {
    return {"DISPLAY", "WAYLAND_DISPLAY=wl-test", "XDG_RUNTIME_DIR=" + runtime,
            "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
  }

  // The drill at 09:30 on the compositor. False when faketime is missing.
  bool StartDrill() {
    std::vector<std::string> environment = ClockAt("09:30:00");
    if (environment.empty()) return false;
    std::vector<std::string> clients = Clients();
    environment.insert(environment.end(), clients.begin(), clients.end());
    program = Launch(desktop, kTimesdrill, Environment(environment));
    EXPECT_GT(program.pid, 0);
    return true;
  }

  // The nested output's pixels; inverted, white for black, where asked.
  Picture Shot(bool inverted = false) {
    Picture shown = Screenshot(desktop, output);
    if (inverted) {
      for (std::uint8_t& value : shown.rgb) value = static_cast<std::uint8_t>(255 - value);
    }
    return shown;
  }

  // Waits for text in the window's font on the output, at the size found
  // before, else at any usual size, and remembers the size and the place.
  bool FindOnOutput(const std::string& text, int timeoutMs = 10000, bool inverted = false) {
    for (int waited = 0; waited < timeoutMs; waited += 100) {
      const GlyphSet* found = FindTextAtSize(Shot(inverted), glyphs, 30, text, foundX, foundY);
      if (found != nullptr) {
        glyphs = found;
        return true;
      }
      Pause(100);
    }
    return false;
  }

  void ClickOnOutput(int x, int y) {
    ASSERT_TRUE(Xdotool(desktop, {"mousemove", "--window", std::to_string(output), std::to_string(x),
                                  std::to_string(y), "click", "1"}));
  }

  // The drill's console on the output, answered with "12x": its screen's
  // top left (left, top) and the box's inside's top left (boxX, boxY) found
  // by the box's message, as the terminal reports the same error.
  void BadAnswer() {
    std::vector<std::string> clock = ClockAt("09:30:00");
    PipedRun piped = RunPiped(kTimesdrill, "12x\n", clock);
    ASSERT_EQ(piped.status, 106);
    message = piped.errors.substr(0, piped.errors.find('\n'));
    ASSERT_TRUE(FindOnOutput("X   48")) << "no console on the compositor; the program printed: "
                                        << program.printed << CompositorLog();
    left = foundX;
    top = foundY - glyphs->cellHeight;
    // A click gives the console the keyboard; the pointer is left in its
    // bottom corner, off the box to come.
    ClickOnOutput(left + 2 * glyphs->cellWidth, top + 23 * glyphs->cellHeight);
    Type("12x");
    ASSERT_TRUE(FindOnOutput("12x", 5000)) << "the keys typed did not arrive";
    Key("Return");
    bool shown = FindOnOutput(message);
    if (!shown) {
      mkdir(kArtifacts.c_str(), 0755);
      WritePng(Shot(), kArtifacts + "/" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".png");
    }
    ASSERT_TRUE(shown) << "no box shows " << message;
    BoxLayout layout = LayOutBox(glyphs->cellWidth, glyphs->cellHeight, message.size());
    boxX = foundX - layout.textX;
    boxY = foundY - layout.textY;
    boxWidth = layout.width;
    boxHeight = layout.height;
  }

  // The box's inside lies over the middle of the console's screen, within
  // the given number of cells; a title bar above it may shift it upwards.
  void ExpectBoxOverTheConsole(int cellsAcross, int linesDown) {
    const int cw = glyphs->cellWidth, ch = glyphs->cellHeight;
    EXPECT_NEAR(boxX + boxWidth / 2, left + kColumns * cw / 2, cellsAcross * cw)
        << "box at " << boxX << "," << boxY << ", console at " << left << "," << top;
    EXPECT_NEAR(boxY + boxHeight / 2, top + kLines * ch / 2, linesDown * ch)
        << "box at " << boxX << "," << boxY << ", console at " << left << "," << top;
  }

  static inline int runs = 0;
  std::string runtime;    // the compositor's XDG_RUNTIME_DIR and HOME
  pid_t compositor = -1;  // dbus-run-session, the compositor's group
  Window output = 0;      // the nested compositor's output, an X window
  int foundX = 0, foundY = 0;
  std::string message;    // "Runtime error 106 at 0001:...."
  int left = 0, top = 0;  // the console's screen on the output
  int boxX = 0, boxY = 0, boxWidth = 0, boxHeight = 0;
};

// GNOME's compositor used directly over Wayland, with no X11 of its own,
// nested on the test's X server; its output at the scale given.
class OnMutter : public OnCompositor {
 protected:
  void StartMutter(const std::string& scale = "1") {
    if (OnPath("mutter").empty()) GTEST_SKIP() << "mutter is not installed";
    StartCompositor({OnPath("mutter"), "--nested", "--wayland", "--no-x11", "--wayland-display=wl-test"},
                    true,
                    {{"MUTTER_DEBUG_DUMMY_MONITOR_SCALES", scale},
                     {"MUTTER_DEBUG_DUMMY_MODE_SPECS", scale == "1" ? "800x600" : "1200x1000"}});
  }
};

// GNOME's compositor puts every new window, a dialogue too, in the output's
// corner: the box is drawn inside the console, over the middle of its
// screen, titled "Error" in a title bar drawn active, and it takes the
// console's keys; the console's own title stays.
TEST_F(OnMutter, TheErrorBoxIsDrawnInsideTheConsoleAndTakesItsKeys) {
  StartMutter();
  if (IsSkipped() || HasFatalFailure()) return;
  if (!StartDrill()) GTEST_SKIP() << "faketime is not installed";
  BadAnswer();
  if (HasFatalFailure()) return;
  mkdir(kArtifacts.c_str(), 0755);
  EXPECT_TRUE(WritePng(Shot(), kArtifacts + "/mutter-error-box.png"));
  ExpectBoxOverTheConsole(1, 2);
  const int cw = glyphs->cellWidth, ch = glyphs->cellHeight;
  // "OK" in the middle of its button, below the message.
  ASSERT_TRUE(FindOnOutput("OK", 3000));
  EXPECT_NEAR(foundX + cw, boxX + boxWidth / 2, cw);
  EXPECT_GT(foundY, boxY);
  EXPECT_LT(foundY, boxY + boxHeight);
  // The title, white on black, just above the box's inside.
  ASSERT_TRUE(FindOnOutput("Error", 3000, true)) << "no title bar drawn active";
  EXPECT_LT(foundY, boxY);
  EXPECT_GT(foundY, boxY - 2 * ch);
  EXPECT_GE(foundX, boxX - cw);
  EXPECT_LT(foundX, boxX + 2 * cw);
  // The console's keys are the box's now: a digit typed is not typed into
  // the answer, and the box stays until it is answered.
  Type("7");
  EXPECT_TRUE(StillRunningAfter(program, 500));
  int x = 0, y = 0;
  EXPECT_FALSE(FindText(Shot(), *glyphs, "12x7", x, y)) << "a key typed at the box reached the console";
  EXPECT_TRUE(FindText(Shot(), *glyphs, message, x, y)) << "the box went";
  Key("Return");
  ASSERT_TRUE(WaitForEnd(program, 5000));
  EXPECT_EQ(program.status, 106) << program.printed;
  EXPECT_EQ(program.printed, "");  // the box was the report, not standard error
}

// Each of the box's answers ends the run with the error's number: the keys
// of the box that is a window of its own, a click on its OK button, and the
// console's close (the compositor's Alt+F4). A click beside the button is
// no answer, nor a letter.
TEST_F(OnMutter, EachWayOfAnsweringTheBoxInsideTheConsoleEndsWithTheErrorNumber) {
  StartMutter();
  if (IsSkipped() || HasFatalFailure()) return;
  struct Answer {
    const char* name;
    const char* key;  // typed at the box, or null for a click on OK
  };
  for (const Answer& answer : {Answer{"Enter", "Return"}, Answer{"keypad Enter", "KP_Enter"},
                               Answer{"Space", "space"}, Answer{"Escape", "Escape"},
                               Answer{"the console's close", "alt+F4"},
                               Answer{"a click on OK", nullptr}}) {
    SCOPED_TRACE(answer.name);
    if (!StartDrill()) GTEST_SKIP() << "faketime is not installed";
    BadAnswer();
    if (HasFatalFailure()) return;
    if (answer.key != nullptr) {
      Key("a");
      EXPECT_TRUE(StillRunningAfter(program, 300)) << "a letter answered the box";
      Key(answer.key);
    } else {
      ASSERT_TRUE(FindOnOutput("OK", 3000));
      const int okX = foundX, okY = foundY;
      ClickOnOutput(boxX + glyphs->cellWidth, okY + glyphs->cellHeight / 2);
      EXPECT_TRUE(StillRunningAfter(program, 300)) << "a click beside OK answered the box";
      ClickOnOutput(okX + glyphs->cellWidth, okY + glyphs->cellHeight / 2);
    }
    ASSERT_TRUE(WaitForEnd(program, 5000));
    EXPECT_EQ(program.status, 106) << program.printed;
    EXPECT_EQ(program.printed, "");
    Kill(program);
  }
}

// On an output at scale 2 the box is drawn at the output's own pixels, and
// a click is taken where the button is drawn, not at half its place.
TEST_F(OnMutter, AtScale2TheBoxIsSharpAndItsButtonTakesTheClick) {
  StartMutter("2");
  if (IsSkipped() || HasFatalFailure()) return;
  if (!StartDrill()) GTEST_SKIP() << "faketime is not installed";
  BadAnswer();
  if (HasFatalFailure()) return;
  mkdir(kArtifacts.c_str(), 0755);
  EXPECT_TRUE(WritePng(Shot(), kArtifacts + "/mutter-scale-2-error-box.png"));
  EXPECT_GE(glyphs->cellHeight, 34);  // the usual 18 pixels, doubled, less rounding
  ASSERT_TRUE(FindOnOutput("OK", 3000));
  const int okX = foundX, okY = foundY;
  // At half the button's place: where a click scaled twice would land on it.
  ClickOnOutput((okX + glyphs->cellWidth) / 2, (okY + glyphs->cellHeight / 2) / 2);
  EXPECT_TRUE(StillRunningAfter(program, 300)) << "a click off the button answered the box";
  ClickOnOutput(okX + glyphs->cellWidth, okY + glyphs->cellHeight / 2);
  ASSERT_TRUE(WaitForEnd(program, 5000));
  EXPECT_EQ(program.status, 106) << program.printed;
}

// KDE's compositor used directly over Wayland, from a copy of its binary:
// the installed one carries a file capability, which exec refuses where the
// process may not take it (in a container, under a bounding set without
// it).
class OnKwin : public OnCompositor {
 protected:
  void StartKwin(const std::vector<std::string>& backend, bool nested) {
    const std::string installed = OnPath("kwin_wayland");
    if (installed.empty()) GTEST_SKIP() << "kwin_wayland is not installed";
    const std::string copy = runtime + "/kwin_wayland";
    std::filesystem::copy_file(installed, copy);  // the copy has no capability
    std::vector<std::string> command = {copy, "--no-lockscreen", "--socket", "wl-test"};
    command.insert(command.end(), backend.begin(), backend.end());
    StartCompositor(command, nested);
  }

  // The titles of KWin's windows that match a word, as its window search
  // on the session bus gives them.
  std::string WindowsMatching(const std::string& word) {
    std::ifstream file(runtime + "/bus-address");
    std::string address;
    std::getline(file, address);
    if (address.empty() || OnPath("dbus-send").empty()) return "";
    std::string command = "DBUS_SESSION_BUS_ADDRESS='" + address + "' '" + OnPath("dbus-send") +
                          "' --session --print-reply --dest=org.kde.KWin /WindowsRunner "
                          "org.kde.krunner1.Match 'string:" + word + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "";
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
  }

  bool WaitForWindowMatching(const std::string& word, const std::string& title, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 100) {
      if (WindowsMatching(word).find("string \"" + title + "\"") != std::string::npos) return true;
      Pause(100);
    }
    return false;
  }
};

// KDE's compositor puts a dialogue over the middle of its parent: the box is
// a window of its own there, named "Error", and takes the keys.
TEST_F(OnKwin, TheErrorBoxIsAWindowOfItsOwnOverTheConsole) {
  StartKwin({"--x11-display", desktop.display, "--width", "1024", "--height", "768"}, true);
  if (IsSkipped() || HasFatalFailure()) return;
  if (!StartDrill()) GTEST_SKIP() << "faketime is not installed";
  BadAnswer();
  if (HasFatalFailure()) return;
  mkdir(kArtifacts.c_str(), 0755);
  EXPECT_TRUE(WritePng(Shot(), kArtifacts + "/kwin-error-box.png"));
  EXPECT_TRUE(WaitForWindowMatching("Error", "Error", 5000)) << WindowsMatching("Error");
  // Its frame's title bar lies above its inside.
  ExpectBoxOverTheConsole(1, 2);
  int x = 0, y = 0;
  EXPECT_FALSE(FindText(Shot(true), *glyphs, "Error", x, y)) << "the box drawn inside the console";
  Key("Return");
  ASSERT_TRUE(WaitForEnd(program, 5000));
  EXPECT_EQ(program.status, 106) << program.printed;
  EXPECT_EQ(program.printed, "");
}

// On a virtual output of its own, with no X server: the run gets its
// console window there, titled with the program's path (its first 79
// characters, all a title holds), and waits for its answer.
TEST_F(OnKwin, TheConsoleOpensOnAVirtualOutput) {
  StartKwin({"--virtual", "--width", "1024", "--height", "768"}, false);
  if (IsSkipped() || HasFatalFailure()) return;
  if (OnPath("dbus-send").empty()) GTEST_SKIP() << "dbus-send is not installed";
  if (!StartDrill()) GTEST_SKIP() << "faketime is not installed";
  EXPECT_TRUE(WaitForWindowMatching("timesdrill", RunningTitle(RealPath(kTimesdrill)), 10000))
      << WindowsMatching("timesdrill") << program.printed;
  EXPECT_TRUE(StillRunningAfter(program, 0));
  EXPECT_EQ(program.printed, "");
}

// xfwm4 on X11: the box is a modal dialogue of the console, centred on it,
// with the keyboard focus.
class OnXfwm4 : public FromTheDesktop {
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

  LaunchedProgram manager;  // xfwm4 under a session bus of its own
};

TEST_F(OnXfwm4, TheErrorBoxIsAModalDialogueCentredOnTheConsole) {
  for (const char* tool : {"xfwm4", "dbus-run-session"}) {
    if (OnPath(tool).empty()) GTEST_SKIP() << tool << " is not installed";
  }
  const std::string home = TestFolder() + "/xfwm4-home";
  std::filesystem::create_directories(home);
  // Without its compositor, which would draw shadows around the windows.
  const std::string script = TestFolder() + "/xfwm4";
  FILE* file = std::fopen(script.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fprintf(file, "#!/bin/sh\nexec '%s' -- '%s' --compositor=off --sm-client-disable\n",
               OnPath("dbus-run-session").c_str(), OnPath("xfwm4").c_str());
  std::fclose(file);
  chmod(script.c_str(), 0755);
  manager = Launch(desktop, script, {"HOME=" + home});
  bool managing = false;
  for (int waited = 0; waited < 10000 && !managing; waited += 50) {
    managing = !LongProperty(desktop, DefaultRootWindow(desktop.connection),
                             "_NET_SUPPORTING_WM_CHECK").empty();
    if (!managing) Pause(50);
  }
  ASSERT_TRUE(managing) << "xfwm4 did not start: " << manager.printed;
  if (!StartDrillAt0930()) GTEST_SKIP() << "faketime is not installed";
  if (HasFatalFailure()) return;
  Type("12x");
  Key("Return");
  Window box = WaitForWindowTitled(desktop, "Error");
  ASSERT_NE(box, 0u) << "no error box";
  EXPECT_EQ(LongProperty(desktop, box, "WM_TRANSIENT_FOR"), std::vector<long>{static_cast<long>(console)});
  std::vector<std::string> states;
  for (long atom : LongProperty(desktop, box, "_NET_WM_STATE")) states.push_back(AtomName(desktop, atom));
  EXPECT_NE(std::find(states.begin(), states.end(), "_NET_WM_STATE_MODAL"), states.end());
  Geometry b, c;
  for (int waited = 0; waited < 3000; waited += 50) {
    b = GeometryOf(desktop, box);
    c = GeometryOf(desktop, console);
    if (std::abs(b.x + b.width / 2 - (c.x + c.width / 2)) <= 4) break;
    Pause(50);
  }
  EXPECT_NEAR(b.x + b.width / 2, c.x + c.width / 2, 4);
  EXPECT_NEAR(b.y + b.height / 2, c.y + c.height / 2, 4);
  long active = 0;
  for (int waited = 0; waited < 3000 && active != static_cast<long>(box); waited += 50) {
    std::vector<long> window =
        LongProperty(desktop, DefaultRootWindow(desktop.connection), "_NET_ACTIVE_WINDOW");
    active = window.empty() ? 0 : window.front();
    if (active != static_cast<long>(box)) Pause(50);
  }
  EXPECT_EQ(active, static_cast<long>(box)) << "the box has not the focus";
  Key("Return");
  ASSERT_TRUE(WaitForEnd(program, 5000));
  EXPECT_EQ(program.status, 106) << program.printed;
}

}  // namespace
