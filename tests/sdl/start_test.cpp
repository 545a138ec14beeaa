// Which console a run gets with a display there, what a start from the
// desktop needs (the font, the window plugin, the installed layout), and the
// title as every part of the desktop reads it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>

#include "tests/sdl/window_support.h"

#include <X11/Xutil.h>  // after the test headers: its macros would clash with them

namespace {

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
    EXPECT_EQ(Title(desktop, console), RunningTitle(RealPath(installed)));
    CloseButton(desktop, console);
    ASSERT_TRUE(WaitForEnd(program));
    EXPECT_EQ(program.status, 255) << program.printed;
    Kill(program);
  }
  std::filesystem::remove_all(prefix);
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
    const std::string title = RunningTitle(RealPath(program));
    EXPECT_EQ(Title(desktop, console), title);
    EXPECT_EQ(wmName(), title);
    Type("0");
    Key("Return");
    ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(RealPath(program))));
    EXPECT_EQ(wmName(), InactiveTitle(RealPath(program)));
    Kill(this->program);
    std::filesystem::remove_all(made);
  }
}

// What launchers read on the root window: the next startup notification
// message, put together from its pieces; empty when none came within ms.
std::string NextStartupMessage(Display* listener, int timeoutMs) {
  const Atom begin = XInternAtom(listener, "_NET_STARTUP_INFO_BEGIN", False);
  const Atom more = XInternAtom(listener, "_NET_STARTUP_INFO", False);
  std::string message;
  bool begun = false;
  for (int waited = 0; waited <= timeoutMs;) {
    if (XPending(listener) == 0) {
      pollfd fd = {ConnectionNumber(listener), POLLIN, 0};
      poll(&fd, 1, 50);
      waited += 50;
      continue;
    }
    XEvent event;
    XNextEvent(listener, &event);
    if (event.type != ClientMessage || event.xclient.format != 8) continue;
    if (event.xclient.message_type == begin) {
      message.clear();
      begun = true;
    } else if (event.xclient.message_type != more || !begun) {
      continue;
    }
    const char* bytes = event.xclient.data.b;
    const char* end = static_cast<const char*>(std::memchr(bytes, '\0', 20));
    message.append(bytes, end != nullptr ? end : bytes + 20);
    if (end != nullptr) return message;
  }
  return {};
}

// A launcher that shows a busy cursor names the launch in the environment:
// the window carries the id, and the launcher hears that the launch is
// complete once the console shows.
TEST_F(FromTheDesktop, ALauncherHearsThatItsLaunchIsComplete) {
  Display* listener = XOpenDisplay(desktop.display.c_str());
  ASSERT_NE(listener, nullptr);
  XSelectInput(listener, DefaultRootWindow(listener), PropertyChangeMask);
  XSync(listener, False);
  // Long enough for three pieces, with the characters that are escaped.
  const std::string id = "menu \"drill\" back\\slash_TIME4242";
  Start(kTimesdrill, {"DESKTOP_STARTUP_ID=" + id});
  if (HasFatalFailure()) {
    XCloseDisplay(listener);
    return;
  }
  Atom type = None;
  std::vector<std::uint8_t> carried = Property(desktop.connection, console, "_NET_STARTUP_ID", type);
  EXPECT_EQ(std::string(carried.begin(), carried.end()), id);
  EXPECT_EQ(AtomName(desktop, static_cast<long>(type)), "UTF8_STRING");
  EXPECT_EQ(NextStartupMessage(listener, 5000),
            "remove: ID=\"menu\\ \\\"drill\\\"\\ back\\\\slash_TIME4242\"");
  XCloseDisplay(listener);
}

// The bus processes of this test run's programs: a dbus-launch or
// dbus-daemon whose environment holds the run's mark, or in the process
// group of the program given.
std::vector<std::string> BusProcessesOfThisRun(pid_t group) {
  std::vector<std::string> found;
  const char* mark = std::getenv("CONSOLE_TEST_RUN");
  std::string wanted = mark != nullptr ? "CONSOLE_TEST_RUN=" + std::string(mark) : "";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream commFile(entry.path() / "comm");
    std::string comm;
    std::getline(commFile, comm);
    if (comm != "dbus-launch" && comm != "dbus-daemon") continue;
    std::ifstream environ(entry.path() / "environ", std::ios::binary);
    std::string entries((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
    bool marked = !wanted.empty() && ('\0' + entries).find('\0' + wanted + '\0') != std::string::npos;
    pid_t pid = static_cast<pid_t>(std::stol(name));
    if (marked || getpgid(pid) == group) found.push_back(name + " " + comm);
  }
  return found;
}

// Started where the session names no bus (no address, no user bus in the
// runtime folder), the window's libraries would start one through
// dbus-launch, which stays after the run. The run starts none, neither
// while its window is up nor after its end.
TEST_F(FromTheDesktop, WhereTheSessionHasNoBusTheRunStartsNone) {
  ASSERT_NE(std::getenv("CONSOLE_TEST_RUN"), nullptr) << "the test support marks no run";
  const std::string runtime = TestFolder() + "/runtime-no-bus";
  std::filesystem::create_directories(runtime);
  chmod(runtime.c_str(), 0700);
  program = Launch(desktop, kTimesdrill,
                   Environment({"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR=" + runtime}));
  ASSERT_GT(program.pid, 0);
  const pid_t group = program.pid;  // the program leads a session of its own
  Window console = WaitForWindowOf(desktop, program.pid);
  ASSERT_NE(console, 0u) << "no console window; the program printed: " << program.printed;
  EXPECT_EQ(BusProcessesOfThisRun(group), std::vector<std::string>());
  CloseButton(desktop, console);
  ASSERT_TRUE(WaitForEnd(program));
  EXPECT_EQ(program.status, 255) << program.printed;
  EXPECT_EQ(BusProcessesOfThisRun(group), std::vector<std::string>());
}

// The processes connected to the bus at address, by their ids.
std::vector<pid_t> ConnectedToBus(const VirtualDesktop& desktop, const std::string& address) {
  const std::string bus = "--bus=" + address;
  int status = 0;
  std::string names = RunOnDisplay(desktop, OnPath("dbus-send"),
                                   {bus, "--print-reply", "--dest=org.freedesktop.DBus",
                                    "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"},
                                   "", status);
  std::vector<pid_t> connected;
  for (std::size_t at = names.find("\":"); at != std::string::npos; at = names.find("\":", at + 1)) {
    std::string name = names.substr(at + 1, names.find('"', at + 1) - at - 1);
    std::string reply = RunOnDisplay(
        desktop, OnPath("dbus-send"),
        {bus, "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
         "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:" + name},
        "", status);
    if (std::size_t number = reply.find("uint32 "); number != std::string::npos) {
      connected.push_back(static_cast<pid_t>(std::stol(reply.substr(number + 7))));
    }
  }
  return connected;
}

// A session that has a bus keeps it: named by its address, or the user bus
// in the runtime folder where no address is set.
TEST_F(FromTheDesktop, WhereTheSessionHasABusTheRunUsesIt) {
  if (OnPath("dbus-daemon").empty() || OnPath("dbus-send").empty()) {
    GTEST_SKIP() << "dbus-daemon or dbus-send is not installed";
  }
  const std::string runtime = TestFolder() + "/runtime-with-bus";
  std::filesystem::create_directories(runtime);
  chmod(runtime.c_str(), 0700);
  const std::string socket = runtime + "/bus";
  const std::string address = "unix:path=" + socket;
  pid_t daemon = fork();
  if (daemon == 0) {
    int quiet = open("/dev/null", O_RDWR);
    dup2(quiet, 0);
    dup2(quiet, 1);
    dup2(quiet, 2);
    execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile",
           ("--address=" + address).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(daemon, 0);
  struct Run {
    const char* name;
    std::vector<std::string> environment;
  };
  const Run runs[] = {
      {"the bus's address set", {"DBUS_SESSION_BUS_ADDRESS=" + address, "XDG_RUNTIME_DIR"}},
      {"the user bus in the runtime folder", {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR=" + runtime}},
  };
  bool listening = false;
  for (int waited = 0; !listening && waited < 5000; waited += 50) {
    listening = access(socket.c_str(), F_OK) == 0;
    if (!listening) Pause(50);
  }
  EXPECT_TRUE(listening) << "dbus-daemon did not start";
  for (const Run& run : listening ? std::span(runs) : std::span<const Run>()) {
    SCOPED_TRACE(run.name);
    program = Launch(desktop, kTimesdrill, Environment(run.environment));
    ASSERT_GT(program.pid, 0);
    Window console = WaitForWindowOf(desktop, program.pid);
    ASSERT_NE(console, 0u) << "no console window; the program printed: " << program.printed;
    bool connected = false;
    for (int waited = 0; !connected && waited < 5000; waited += 100) {
      std::vector<pid_t> pids = ConnectedToBus(desktop, address);
      connected = std::find(pids.begin(), pids.end(), program.pid) != pids.end();
      if (!connected) Pause(100);
    }
    EXPECT_TRUE(connected) << "the program is not on the session's bus";
    CloseButton(desktop, console);
    ASSERT_TRUE(WaitForEnd(program));
    EXPECT_EQ(program.status, 255) << program.printed;
  }
  kill(daemon, SIGKILL);
  int waitStatus = 0;
  waitpid(daemon, &waitStatus, 0);
}

}  // namespace
