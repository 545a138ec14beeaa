/*
 * Runs programs on a private Xvfb display and watches them from outside, over one Xlib connection
 * and over pipes. StartDesktop comes first: it stores the display name that children get as
 * DISPLAY and the connection that the window queries use. Launch then fills a LaunchedProgram, and
 * the waiting functions update it as they collect output and reap the process; Kill gives up what
 * is still open. Waiting is done by polling against a steady clock with short pauses. Window facts
 * are read through Property, on which the title, process id and window list lookups are built.
 */
#include "tests/support/desktop.h"

#include "tests/support/process.h"
#include "tests/support/programs.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so setting the system time neither stretches nor cuts short a timeout.
int ElapsedMs(Clock::time_point start) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Folds a wait status into one number as shells do: exit code 3 gives 3, death by SIGKILL (9)
// gives 128 + 9 = 137.
int StatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

// Windows that go away while we look at them are no error of the test's.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

// On return, type is None when the window lacks the property. Callers rely on this to tell a
// missing property from an empty one, as both give an empty value.
std::vector<std::uint8_t> Property(Display* display, Window window, const char* name, Atom& type) {
  Atom property = XInternAtom(display, name, False);
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<std::uint8_t> value;
  type = None;
  // The length limit counts 32-bit units, so at most 65536 * 4 = 262144 bytes are fetched and a
  // longer value is cut off.
  if (XGetWindowProperty(display, window, property, 0, 1 << 16, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr) {
    // Xlib returns format 32 items as C longs, whatever their size on the wire. With 8-byte longs,
    // three items take 24 bytes, not 12, so readers of such a value must step by sizeof(long).
    std::size_t size = format == 32 ? count * sizeof(long) : count * (format / 8);
    value.assign(data, data + size);
    XFree(data);
  }
  return value;
}

namespace {

pid_t PidOf(Display* display, Window window) {
  Atom type;
  std::vector<std::uint8_t> value = Property(display, window, "_NET_WM_PID", type);
  // A missing property leaves the value empty; the check keeps memcpy from reading past its end.
  if (value.size() < sizeof(long)) return -1;
  long pid = 0;
  std::memcpy(&pid, value.data(), sizeof pid);
  return static_cast<pid_t>(pid);
}

// A window destroyed meanwhile makes the attributes call return 0, and the unset structure is then
// not read. IsViewable also requires the ancestors to be mapped, so a client inside an unmapped
// frame does not count.
bool Viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

// The mapped top-level windows: the window manager's clients, or the root's
// children where no window manager keeps a list.
std::vector<Window> TopLevelWindows(Display* display) {
  std::vector<Window> windows;
  Atom type;
  std::vector<std::uint8_t> list =
      Property(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", type);
  // The type decides, not the length: a window manager with no clients has an empty list, and that
  // must not fall through to the root's children.
  if (type != None) {
    for (std::size_t i = 0; i + sizeof(long) <= list.size(); i += sizeof(long)) {
      long window = 0;
      std::memcpy(&window, &list[i], sizeof window);
      if (Viewable(display, static_cast<Window>(window))) windows.push_back(static_cast<Window>(window));
    }
    return windows;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
    return windows;
  }
  for (unsigned int i = 0; i < count; ++i) {
    if (Viewable(display, children[i])) windows.push_back(children[i]);
  }
  if (children != nullptr) XFree(children);
  return windows;
}

// Starts a program on the desktop's display, its output thrown away.
pid_t StartOnDisplay(const std::string& display, const std::string& program,
                     const std::vector<std::string>& arguments) {
  // Only the parent returns from here. The child either becomes the program or ends with 127.
  pid_t pid = fork();
  if (pid == 0) {
    int quiet = open("/dev/null", O_RDWR);
    dup2(quiet, 0);
    dup2(quiet, 1);
    dup2(quiet, 2);
    // A session of its own keeps terminal signals meant for the test, such as Ctrl+C, from
    // reaching the program.
    setsid();
    setenv("DISPLAY", display.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // _exit skips the exit handlers and stdio buffers copied from the test, which would otherwise
    // run or be written a second time.
    _exit(127);
  }
  return pid;
}

// Waits without a time limit for the process to go, then sets pid to -1, so a second call does
// nothing. The guard matters because kill treats 0 and negative numbers as groups of processes.
void EndProcess(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int waitStatus = 0;
  waitpid(pid, &waitStatus, 0);
  pid = -1;
}

// For use in a forked child only, as it replaces the calling process. The argument pointers borrow
// the strings' memory, which stays valid up to execv.
[[noreturn]] void Exec(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

// Relies on the O_NONBLOCK that Launch sets: read then fails once the pipe is empty and the loop
// ends. On a blocking descriptor it would hang while the program is silent.
void Drain(LaunchedProgram& program) {
  char buffer[4096];
  ssize_t n;
  while (program.output >= 0 && (n = read(program.output, buffer, sizeof buffer)) > 0) {
    program.printed.append(buffer, static_cast<std::size_t>(n));
  }
}

// Collects output and exit status together. Returns true at once for a program already reaped,
// whose pid is -1; on a timeout the program is left running and can be waited for again.
bool Reap(LaunchedProgram& program, int timeoutMs) {
  auto start = Clock::now();
  while (program.pid > 0) {
    int waitStatus = 0;
    // Emptying the pipe in each round keeps a talkative program from blocking on a full pipe and
    // so never ending.
    Drain(program);
    if (waitpid(program.pid, &waitStatus, WNOHANG) == program.pid) {
      program.status = StatusOf(waitStatus);
      program.pid = -1;
      // A last short wait and read picks up text still arriving, for instance from a child that
      // shares the pipe.
      Pause(20);
      Drain(program);
      return true;
    }
    if (ElapsedMs(start) > timeoutMs) return false;
    Pause(10);
  }
  return true;
}

}  // namespace

// Brings up the server, then our connection, the X resources and the window manager, each needing
// the one before. Failures after the server's start go through StopDesktop, so the caller has
// nothing to clean up when this returns false.
bool StartDesktop(VirtualDesktop& desktop, std::string& reason, const DesktopOptions& options) {
  std::string server = OnPath("Xvfb");
  if (server.empty() || OnPath("xdotool").empty()) {
    reason = "no virtual display: Xvfb and xdotool are not installed";
    return false;
  }
  std::string manager = OnPath("openbox");
  if (options.windowManager && manager.empty()) {
    reason = "no window manager: openbox is not installed";
    return false;
  }
  int number[2];
  if (pipe(number) != 0) {
    reason = "no pipe";
    return false;
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(number[0]);
    int quiet = open("/dev/null", O_RDWR);
    dup2(quiet, 0);
    dup2(quiet, 1);
    dup2(quiet, 2);
    setsid();
    // Xvfb picks a free display number itself and writes it to the pipe.
    std::vector<std::string> arguments = {
        "-displayfd", std::to_string(number[1]), "-screen", "0",
        std::to_string(options.width) + "x" + std::to_string(options.height) + "x24",
        "-nolisten", "tcp"};
    if (options.dpi > 0) arguments.insert(arguments.end(), {"-dpi", std::to_string(options.dpi)});
    Exec(server, arguments);
  }
  // With our copy of the write end closed, a server that dies early gives end of file, and the
  // loop below stops at once instead of waiting 15 seconds.
  close(number[1]);
  desktop.server = pid;
  std::string digits;
  auto start = Clock::now();
  // The newline marks the number as complete: "12\n" becomes ":12", while a lone "1" could still
  // be half of it. Polling in steps of 100 ms keeps the deadline checked.
  while (digits.find('\n') == std::string::npos && ElapsedMs(start) < 15000) {
    pollfd in = {number[0], POLLIN, 0};
    if (poll(&in, 1, 100) <= 0) continue;
    char c;
    if (read(number[0], &c, 1) != 1) break;
    digits.push_back(c);
  }
  close(number[0]);
  if (digits.find('\n') == std::string::npos) {
    reason = "Xvfb did not start";
    StopDesktop(desktop);
    return false;
  }
  desktop.display = ":" + digits.substr(0, digits.find('\n'));
  // The handler holds for the whole test process. Xlib's default one would end the process on the
  // first request for a window that has just gone.
  XSetErrorHandler(IgnoreXErrors);
  desktop.connection = XOpenDisplay(desktop.display.c_str());
  if (desktop.connection == nullptr) {
    reason = "cannot connect to Xvfb on " + desktop.display;
    StopDesktop(desktop);
    return false;
  }
  Window root = DefaultRootWindow(desktop.connection);
  // Set before the window manager or a tested program starts, since clients commonly read the
  // resources when they connect.
  if (!options.resources.empty()) {
    std::string resources = options.resources + "\n";
    XChangeProperty(desktop.connection, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
    // Waits until the server has handled the change; without it the request could still sit in our
    // buffer when the next client connects.
    XSync(desktop.connection, False);
  }
  if (!options.windowManager) return true;
  desktop.windowManager = StartOnDisplay(desktop.display, manager, {"--sm-disable"});
  // The window manager is ready once it names itself on the root window.
  auto started = Clock::now();
  while (LongProperty(desktop, root, "_NET_SUPPORTING_WM_CHECK").empty()) {
    if (ElapsedMs(started) > 15000) {
      reason = "openbox did not start";
      StopDesktop(desktop);
      return false;
    }
    Pause(20);
  }
  // It names itself before it manages windows: it is ready once a window of
  // ours mapped now shows up among its clients. One mapped too early is lost.
  for (int tries = 0; tries < 50; ++tries) {
    Window probe = XCreateSimpleWindow(desktop.connection, root, 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(desktop.connection, probe);
    XSync(desktop.connection, False);
    bool managed = false;
    // Each probe gets about 300 ms to appear, and then a new one is made. Fifty tries come to
    // roughly 15 seconds.
    for (int waited = 0; !managed && waited < 300; waited += 10) {
      std::vector<long> clients = LongProperty(desktop, root, "_NET_CLIENT_LIST");
      managed = std::find(clients.begin(), clients.end(), static_cast<long>(probe)) != clients.end();
      if (!managed) Pause(10);
    }
    XDestroyWindow(desktop.connection, probe);
    XSync(desktop.connection, False);
    if (managed) {
      // Waits for the destroyed probe to leave the client list, so that a test does not find it
      // among its windows. After about 3 seconds it goes on regardless.
      for (int waited = 0; !LongProperty(desktop, root, "_NET_CLIENT_LIST").empty() && waited < 3000;
           waited += 10) {
        Pause(10);
      }
      return true;
    }
  }
  reason = "openbox manages no window";
  StopDesktop(desktop);
  return false;
}

namespace {

// Our connection closed, then the server ended by signalNumber.
void EndServer(VirtualDesktop& desktop, int signalNumber) {
  // Must come before the kill: Xlib ends the whole process when it finds its server gone. The null
  // and -1 left behind make it fine to call StopDesktop after LoseDisplay.
  if (desktop.connection != nullptr) XCloseDisplay(desktop.connection);
  desktop.connection = nullptr;
  if (desktop.server > 0) {
    kill(desktop.server, signalNumber);
    int waitStatus = 0;
    waitpid(desktop.server, &waitStatus, 0);
  }
  desktop.server = -1;
}

}  // namespace

void StopDesktop(VirtualDesktop& desktop) {
  // The window manager ends first, while the display it is connected to still exists.
  EndProcess(desktop.windowManager);
  EndServer(desktop, SIGTERM);
}

// Leaves the window manager's pid in place, so StopDesktop is still needed afterwards to reap that
// process.
void LoseDisplay(VirtualDesktop& desktop) { EndServer(desktop, SIGKILL); }

// Prepares standard input in the parent, then forks. The returned pid stays -1 when a pipe or the
// pseudo-terminal could not be set up.
LaunchedProgram Launch(const VirtualDesktop& desktop, const std::string& program,
                       const std::vector<std::string>& environment, Input stdinKind,
                       const std::string& input) {
  LaunchedProgram launched;
  int output[2];
  if (pipe(output) != 0) return launched;
  int given = -1;
  if (stdinKind == Input::pipe) {
    int in[2];
    if (pipe(in) != 0) return launched;
    // Nothing reads the pipe yet, so the input has to fit in its buffer. Closing the writer
    // afterwards lets the program see end of file after the text.
    [[maybe_unused]] ssize_t n = write(in[1], input.data(), input.size());
    close(in[1]);
    given = in[0];
  } else if (stdinKind == Input::pipeKeptOpen) {
    int in[2];
    // Close-on-exec keeps the write end out of the program. Otherwise it would hold a writer to
    // its own input and never see end of file when the test closes its end. The read end survives
    // because dup2 clears the flag on the copy.
    if (pipe2(in, O_CLOEXEC) != 0) return launched;
    launched.input = in[1];
    given = in[0];
  } else if (stdinKind == Input::otherTerminal) {
    launched.input = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (launched.input < 0 || grantpt(launched.input) != 0 || unlockpt(launched.input) != 0) {
      return launched;
    }
    // O_NOCTTY on both ends keeps this terminal from becoming anyone's controlling terminal by
    // being opened.
    given = open(ptsname(launched.input), O_RDWR | O_NOCTTY);
  } else if (stdinKind == Input::file) {
    char path[] = "/tmp/window-test-input-XXXXXX";
    given = mkstemp(path);
    [[maybe_unused]] ssize_t n = write(given, input.data(), input.size());
    // The child shares this file offset, which stands at the end after the write; without the
    // rewind it would read nothing. The unlinked file lives on until its last descriptor is
    // closed.
    lseek(given, 0, SEEK_SET);
    unlink(path);
  }
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal, as a menu launcher starts programs
    close(output[0]);
    if (stdinKind == Input::devNull) given = open("/dev/null", O_RDONLY);
    if (given >= 0) {
      dup2(given, 0);
    } else {
      // For Input::closed, descriptor 0 is really absent, so the first file the program opens will
      // get that number.
      close(0);
    }
    dup2(output[1], 1);
    dup2(output[1], 2);
    setenv("DISPLAY", desktop.display.c_str(), 1);
    // Keeps a program that prefers Wayland from opening its window on the user's own session.
    unsetenv("WAYLAND_DISPLAY");
    for (const std::string& entry : environment) {
      // "NAME=" sets an empty value, while "NAME" removes the variable. Entries are applied after
      // DISPLAY is set, so they can override it.
      if (entry.find('=') == std::string::npos) {
        unsetenv(entry.c_str());
      } else {
        // putenv keeps the pointer it is given, hence a copy that is not freed.
        putenv(strdup(entry.c_str()));
      }
    }
    // An ignored signal stays ignored across exec, so the program would otherwise inherit that
    // from a test that ignores SIGPIPE.
    signal(SIGPIPE, SIG_DFL);
    Exec(program, {});
  }
  if (given >= 0) close(given);
  close(output[1]);
  // Affects only our reading end; the program's own writes still block as usual.
  fcntl(output[0], F_SETFL, O_NONBLOCK);
  launched.pid = pid;
  launched.output = output[0];
  return launched;
}

bool WaitForEnd(LaunchedProgram& program, int timeoutMs) { return Reap(program, timeoutMs); }

// Searches everything printed since the launch, so text that came before the call counts, as does
// text split over several reads.
bool WaitForPrinted(LaunchedProgram& program, const std::string& text, int timeoutMs) {
  auto start = Clock::now();
  for (;;) {
    Drain(program);
    if (program.printed.find(text) != std::string::npos) return true;
    if (ElapsedMs(start) > timeoutMs) return false;
    Pause(10);
  }
}

// Takes the full timeout when the answer is true. If the program ends sooner, it is reaped and its
// status is filled in.
bool StillRunningAfter(LaunchedProgram& program, int timeoutMs) {
  return program.pid > 0 && !Reap(program, timeoutMs);
}

// The negative pid signals the whole process group, which setsid in Launch made equal to the
// program's pid, so its children die too. Status is left as it was.
void Kill(LaunchedProgram& program) {
  if (program.pid > 0) {
    kill(-program.pid, SIGKILL);
    int waitStatus = 0;
    waitpid(program.pid, &waitStatus, 0);
    program.pid = -1;
  }
  if (program.output >= 0) close(program.output);
  program.output = -1;
  if (program.input >= 0) close(program.input);
  program.input = -1;
}

Window WaitForWindowOf(const VirtualDesktop& desktop, pid_t pid, int timeoutMs) {
  auto start = Clock::now();
  // Looks at least once, even with a timeout of 0, and lists the windows afresh each round because
  // they come and go.
  do {
    for (Window window : TopLevelWindows(desktop.connection)) {
      if (PidOf(desktop.connection, window) == pid) return window;
    }
    Pause(20);
  } while (ElapsedMs(start) < timeoutMs);
  return 0;
}

Window WaitForWindowTitled(const VirtualDesktop& desktop, const std::string& title, int timeoutMs) {
  auto start = Clock::now();
  do {
    for (Window window : TopLevelWindows(desktop.connection)) {
      // The whole title must match, not a part of it.
      if (Title(desktop, window) == title) return window;
    }
    Pause(20);
  } while (ElapsedMs(start) < timeoutMs);
  return 0;
}

std::vector<std::string> WindowTitles(const VirtualDesktop& desktop) {
  std::vector<std::string> titles;
  for (Window window : TopLevelWindows(desktop.connection)) {
    std::string title = Title(desktop, window);
    if (!title.empty()) titles.push_back(title);
  }
  return titles;
}

std::string Title(const VirtualDesktop& desktop, Window window) {
  Atom type;
  std::vector<std::uint8_t> name = Property(desktop.connection, window, "_NET_WM_NAME", type);
  // The older property is used only when _NET_WM_NAME is missing; one that is present but empty
  // gives an empty title. The bytes are passed on unconverted.
  if (type == None) name = Property(desktop.connection, window, "WM_NAME", type);
  return std::string(name.begin(), name.end());
}

bool WaitForTitle(const VirtualDesktop& desktop, Window window, const std::string& title,
                  int timeoutMs) {
  auto start = Clock::now();
  while (Title(desktop, window) != title) {
    if (ElapsedMs(start) > timeoutMs) return false;
    Pause(20);
  }
  return true;
}

// The message only asks: the program decides whether to close.
void CloseButton(const VirtualDesktop& desktop, Window window) {
  Display* display = desktop.connection;
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  // Nothing here waits for a reply, so the flush is what sends it.
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

// Blocks until xdotool ends. Its standard error is left connected, so its complaints show in the
// test's output; a failed exec gives 127 and thus false.
bool Xdotool(const VirtualDesktop& desktop, const std::vector<std::string>& arguments) {
  static const std::string xdotool = OnPath("xdotool");
  pid_t pid = fork();
  if (pid == 0) {
    int quiet = open("/dev/null", O_RDWR);
    dup2(quiet, 0);
    dup2(quiet, 1);
    setenv("DISPLAY", desktop.display.c_str(), 1);
    Exec(xdotool, arguments);
  }
  int waitStatus = 0;
  waitpid(pid, &waitStatus, 0);
  return StatusOf(waitStatus) == 0;
}

// Carries no _NET_WM_PID, so it is found by its title "other" and not by WaitForWindowOf. The name
// is stored before mapping, so the window is titled once it appears.
Window MakeOtherWindow(const VirtualDesktop& desktop) {
  Display* display = desktop.connection;
  Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 40, 40, 0, 0,
                                     WhitePixel(display, DefaultScreen(display)));
  XStoreName(display, other, "other");
  XMapWindow(display, other);
  XSync(display, False);
  return other;
}

Picture Screenshot(const VirtualDesktop& desktop, Window window, int width, int height) {
  Picture picture;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(desktop.connection, window, &attributes) == 0) return picture;
  // Zero, negative or too large sizes become the window's own: asking for 500 of a window 300 wide
  // gives 300.
  if (width <= 0 || width > attributes.width) width = attributes.width;
  if (height <= 0 || height > attributes.height) height = attributes.height;
  // The server refuses a window that is not viewable or reaches off the screen. That gives a null
  // image here, and the caller gets an empty picture.
  XImage* image = XGetImage(desktop.connection, window, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.reserve(static_cast<std::size_t>(picture.width) * picture.height * 3);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      // The shifts fit the 24-bit screen that StartDesktop asks for: pixel 0x336699 becomes the
      // bytes 0x33, 0x66, 0x99.
      picture.rgb.push_back(static_cast<std::uint8_t>((pixel & image->red_mask) >> 16));
      picture.rgb.push_back(static_cast<std::uint8_t>((pixel & image->green_mask) >> 8));
      picture.rgb.push_back(static_cast<std::uint8_t>(pixel & image->blue_mask));
    }
  }
  XDestroyImage(image);
  return picture;
}

bool WritePng(const Picture& picture, const std::string& path) {
  // Each row starts with filter type 0 (none); the rows are deflated whole.
  std::vector<std::uint8_t> rows;
  std::size_t stride = static_cast<std::size_t>(picture.width) * 3;
  for (int y = 0; y < picture.height; ++y) {
    rows.push_back(0);
    // With a width of 2 the stride is 6, so row 1 copies bytes 6 to 11.
    rows.insert(rows.end(), picture.rgb.begin() + static_cast<long>(y * stride),
                picture.rgb.begin() + static_cast<long>((y + 1) * stride));
  }
  // Room for the worst case; compress2 then sets packedSize to the size really used, and the
  // buffer is cut to it.
  uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), 9) !=
      Z_OK) {
    return false;
  }
  packed.resize(packedSize);

  std::string file = "\x89PNG\r\n\x1a\n";
  auto big = [](std::string& out, std::uint32_t value) {
    // PNG numbers are big-endian: 258 is written as 00 00 01 02.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
  };
  // The length counts the data alone, while the checksum covers the type and the data.
  auto chunk = [&](const char* type, const std::string& data) {
    big(file, static_cast<std::uint32_t>(data.size()));
    std::string typed = std::string(type) + data;
    file += typed;
    big(file, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                               static_cast<uInt>(typed.size()))));
  };
  std::string header;
  big(header, static_cast<std::uint32_t>(picture.width));
  big(header, static_cast<std::uint32_t>(picture.height));
  // The explicit length is needed because the zero bytes would otherwise end the string after two
  // characters.
  header +=
      std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  chunk("IHDR", header);
  chunk("IDAT", std::string(packed.begin(), packed.end()));
  chunk("IEND", "");

  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  // fclose comes first so that it runs even after a short write; it also reports errors from
  // flushing buffered data.
  return std::fclose(out) == 0 && written;
}

// Fits only properties of format 32, which Property returns as longs. A missing property gives an
// empty list, which StartDesktop uses as its sign to keep waiting.
std::vector<long> LongProperty(const VirtualDesktop& desktop, Window window, const char* name) {
  Atom type;
  std::vector<std::uint8_t> value = Property(desktop.connection, window, name, type);
  std::vector<long> items(value.size() / sizeof(long));
  if (!items.empty()) std::memcpy(items.data(), value.data(), items.size() * sizeof(long));
  return items;
}

std::string AtomName(const VirtualDesktop& desktop, long atom) {
  char* name = XGetAtomName(desktop.connection, static_cast<Atom>(atom));
  std::string text = name != nullptr ? name : "";
  if (name != nullptr) XFree(name);
  return text;
}

Geometry GeometryOf(const VirtualDesktop& desktop, Window window) {
  Geometry geometry;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(desktop.connection, window, &attributes) == 0) return geometry;
  Window child = 0;
  // The attributes' own x and y are relative to the parent, which may be a window manager's frame,
  // so the inside corner is translated to root coordinates instead.
  XTranslateCoordinates(desktop.connection, window, DefaultRootWindow(desktop.connection), 0, 0,
                        &geometry.x, &geometry.y, &child);
  geometry.width = attributes.width;
  geometry.height = attributes.height;
  return geometry;
}

// Empty when no window manager keeps this list.
std::vector<Window> StackingOrder(const VirtualDesktop& desktop) {
  std::vector<Window> windows;
  for (long window :
       LongProperty(desktop, DefaultRootWindow(desktop.connection), "_NET_CLIENT_LIST_STACKING")) {
    windows.push_back(static_cast<Window>(window));
  }
  return windows;
}

Picture ScreenshotOfScreen(const VirtualDesktop& desktop) {
  return Screenshot(desktop, DefaultRootWindow(desktop.connection));
}

std::string RunOnDisplay(const VirtualDesktop& desktop, const std::string& program,
                         const std::vector<std::string>& arguments, const std::string& input,
                         int& status) {
  int in[2], out[2];
  status = -1;
  if (pipe(in) != 0) return {};
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return {};
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 2);
    // The tool must not keep its own copy of the writer, or it would never see its input end.
    close(in[1]);
    close(out[0]);
    setenv("DISPLAY", desktop.display.c_str(), 1);
    Exec(program, arguments);
  }
  close(in[0]);
  close(out[1]);
  // Output is not read until all input is written, so long input needs a tool that reads it before
  // it prints much.
  [[maybe_unused]] ssize_t n = write(in[1], input.data(), input.size());
  close(in[1]);
  // A program that serves a selection stays on in the background, holding
  // our pipe: its output is taken as complete a moment after the program
  // itself has ended.
  std::string output;
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  auto start = Clock::now();
  int endedAt = -1;
  // Stops 200 ms after the tool's end, or after 30 seconds in all: a tool that ended at 1200 ms is
  // read until about 1400 ms.
  while (ElapsedMs(start) < 30000 && (endedAt < 0 || ElapsedMs(start) - endedAt < 200)) {
    char buffer[4096];
    ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got > 0) {
      output.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    int waitStatus = 0;
    if (endedAt < 0 && waitpid(pid, &waitStatus, WNOHANG) == pid) {
      status = StatusOf(waitStatus);
      endedAt = ElapsedMs(start);
    }
    // End of file alone is not enough: a tool may close its output and run on, and its exit status
    // is still wanted.
    if (got == 0 && endedAt >= 0) break;
    Pause(10);
  }
  // Out of time: the tool is killed and reaped, status keeps its -1, and the output so far is
  // still returned.
  if (endedAt < 0) {
    int waitStatus = 0;
    kill(pid, SIGKILL);
    waitpid(pid, &waitStatus, 0);
  }
  close(out[0]);
  return output;
}
