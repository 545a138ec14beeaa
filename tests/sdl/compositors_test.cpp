// The console window under other display servers and window managers:
// Wayland's weston and sway, and i3, a tiling window manager on X11.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>

#include "tests/sdl/window_support.h"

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

  // Starts weston and waits for its socket and its output window, or with
  // the headless backend (no output window, no seat) for its socket alone.
  void StartCompositor(bool headless = false) {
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
      execl(weston.c_str(), weston.c_str(),
            headless ? "--backend=headless-backend.so" : "--backend=x11-backend.so",
            "--socket=wl-test", "--use-pixman", "--width=1000", "--height=700",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(compositor, 0);
    output = 0;
    if (headless) {
      bool listening = false;
      for (int waited = 0; !listening && waited < 10000; waited += 50) {
        listening = access((runtime + "/wl-test").c_str(), F_OK) == 0;
        if (!listening) Pause(50);
      }
      ASSERT_TRUE(listening) << "weston did not start";
      return;
    }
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

  // Ends weston and the clients of its own it started (its shell, its
  // on-screen keyboard).
  void StopCompositor() {
    if (compositor <= 0) return;
    kill(-compositor, SIGKILL);
    int waitStatus = 0;
    waitpid(compositor, &waitStatus, 0);
    compositor = -1;
  }

  // Finds text drawn in the window's font on the compositor's output, at any
  // size of the font; remembers the size and where the text is.
  bool FindOnOutput(const std::string& text, int timeoutMs = 10000) {
    for (int waited = 0; waited < timeoutMs; waited += 100) {
      const GlyphSet* found =
          FindTextAtSize(Screenshot(desktop, output), nullptr, 30, text, foundX, foundY);
      if (found != nullptr) {
        glyphs = found;
        return true;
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

// A compositor that offers no seat (weston's headless backend) gives no
// window: the run ends as with no memory for its screen, 203, with one line
// that says why, rather than dying in the display's start-up.
TEST_F(OnWayland, ACompositorWithNoSeatEndsTheRunWithNoScreen) {
  StartCompositor(true);
  if (HasFatalFailure()) return;
  program = Launch(desktop, kTimesdrill,
                   Environment({"DISPLAY", "WAYLAND_DISPLAY=wl-test", "XDG_RUNTIME_DIR=" + runtime,
                                "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"}));
  ASSERT_GT(program.pid, 0);
  ASSERT_TRUE(WaitForEnd(program, 10000));
  EXPECT_EQ(program.status, 203) << program.printed;
  EXPECT_TRUE(std::regex_match(
      program.printed,
      std::regex("Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\. No console window: the Wayland "
                 "display wl-test offers no seat \\(no keyboard, no pointer\\)\\.\n")))
      << program.printed;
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
      const GlyphSet* found = FindTextAtSize(shown, glyphs, widest, text, foundX, foundY);
      if (found != nullptr) {
        glyphs = found;
        return true;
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
