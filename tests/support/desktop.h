// A desktop for the window tests: a virtual X server of the test's own, the
// built programs started from it as a menu launcher starts them (no
// controlling terminal, standard input /dev/null), the keyboard driven with
// xdotool, and the windows looked at as a user and a window manager see them:
// their titles, their pixels, the close button.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct VirtualDesktop {
  pid_t server = -1;              // the Xvfb process
  pid_t windowManager = -1;       // openbox, managing the windows as on a user's desktop
  std::string display;            // its name, ":N"
  Display* connection = nullptr;  // our own connection, for looking at windows
};

// The screen a desktop gets.
struct DesktopOptions {
  int width = 1280;
  int height = 1024;
  int dpi = 0;                 // the screen's resolution as the server reports it; 0: its default
  std::string resources;       // the X resources a session sets (such as "Xft.dpi: 192")
  bool windowManager = true;   // openbox runs on it
};

// Starts Xvfb on a free display number, and openbox on it. False when Xvfb,
// xdotool or openbox is not installed or does not come up; why goes to
// reason.
bool StartDesktop(VirtualDesktop& desktop, std::string& reason, const DesktopOptions& options = {});
void StopDesktop(VirtualDesktop& desktop);
// The display goes away under its programs: our connection is closed, and
// the server killed.
void LoseDisplay(VirtualDesktop& desktop);

// How a launched program gets its standard input: /dev/null, nothing, a
// pipe holding the input whose writer is closed, a file, a pipe whose
// writer the test keeps open, or a pseudo-terminal that is not the
// program's controlling terminal (as in another session's).
enum class Input { devNull, closed, pipe, file, pipeKeptOpen, otherTerminal };

struct LaunchedProgram {
  pid_t pid = -1;
  int output = -1;      // reads the program's standard output and error
  int input = -1;       // the open end of a pipe kept open, or the terminal's master
  std::string printed;  // what it wrote there so far
  int status = -1;      // exit status once ended; 128 + n after death by signal n
};

// Starts program without a controlling terminal, on the desktop's display,
// with the given standard input (input is its text for a pipe or a file) and
// extra environment entries ("NAME=value"; a bare "NAME" removes NAME).
LaunchedProgram Launch(const VirtualDesktop& desktop, const std::string& program,
                       const std::vector<std::string>& environment = {},
                       Input stdinKind = Input::devNull, const std::string& input = "");

// Waits for the program to end; false on timeout.
bool WaitForEnd(LaunchedProgram& program, int timeoutMs = 10000);
// Waits until the program has written text on its standard output or
// error; false on timeout.
bool WaitForPrinted(LaunchedProgram& program, const std::string& text, int timeoutMs = 10000);
// True while the program still runs after timeoutMs.
bool StillRunningAfter(LaunchedProgram& program, int timeoutMs);
void Kill(LaunchedProgram& program);

// The mapped top-level window of a process (by _NET_WM_PID), or of a given
// title; 0 when none appears within timeoutMs. The top-level windows are the
// window manager's clients, or the root's children where none runs.
Window WaitForWindowOf(const VirtualDesktop& desktop, pid_t pid, int timeoutMs = 10000);
Window WaitForWindowTitled(const VirtualDesktop& desktop, const std::string& title,
                           int timeoutMs = 10000);
// Every mapped top-level window with a title, as "title" strings.
std::vector<std::string> WindowTitles(const VirtualDesktop& desktop);

// The window's title (_NET_WM_NAME, UTF-8), as xprop reads it.
std::string Title(const VirtualDesktop& desktop, Window window);
bool WaitForTitle(const VirtualDesktop& desktop, Window window, const std::string& title,
                  int timeoutMs = 5000);

// A window property's raw value and type; empty when the window has none.
std::vector<std::uint8_t> Property(Display* display, Window window, const char* name, Atom& type);
// A property of 32-bit items (atoms, windows, cardinals), as numbers.
std::vector<long> LongProperty(const VirtualDesktop& desktop, Window window, const char* name);
// The name of an atom.
std::string AtomName(const VirtualDesktop& desktop, long atom);

// Where a window's inside is on the screen, and its size.
struct Geometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
Geometry GeometryOf(const VirtualDesktop& desktop, Window window);

// The windows in stacking order, bottom first, as the window manager keeps
// them.
std::vector<Window> StackingOrder(const VirtualDesktop& desktop);

// What a window manager sends when the user clicks the close button.
void CloseButton(const VirtualDesktop& desktop, Window window);

// Runs a tool on the desktop with input on its standard input; gives what
// it wrote to standard output, and its exit status (-1 when it had not
// ended after half a minute: a cold Wine server on a busy machine takes
// more than ten seconds for its first registry write).
std::string RunOnDisplay(const VirtualDesktop& desktop, const std::string& program,
                         const std::vector<std::string>& arguments, const std::string& input,
                         int& status);

// Runs xdotool with the given arguments on the desktop; false when it fails.
bool Xdotool(const VirtualDesktop& desktop, const std::vector<std::string>& arguments);

// A plain window of the test's own, to take the keyboard focus away.
Window MakeOtherWindow(const VirtualDesktop& desktop);

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width x height pixels, 3 bytes each, row by row
};

// The window's pixels as they are on the display: all of them, or only the
// top-left width x height.
Picture Screenshot(const VirtualDesktop& desktop, Window window, int width = 0, int height = 0);
// Writes the picture as a PNG file; false when it cannot be written.
bool WritePng(const Picture& picture, const std::string& path);

// The pixels of the whole screen, as the user sees them.
Picture ScreenshotOfScreen(const VirtualDesktop& desktop);
