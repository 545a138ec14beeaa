// The rule that picks a run's console, from what the run can see of its
// start. A run from the desktop gets a window of its own; every other run
// keeps the terminal.
#pragma once

// What standard input is.
enum class StartInput { closed, terminal, pipe, socket, file, otherDevice };

// What a run sees of its start.
struct StartFacts {
  bool displayNamed;         // DISPLAY or WAYLAND_DISPLAY is set and not empty
  bool controllingTerminal;  // the process has one (/dev/tty opens)
  StartInput input;          // what standard input is
  unsigned deviceMajor;      // for a terminal: its device's major and minor numbers
  unsigned deviceMinor;
  bool pipeDrained;          // for a pipe: nothing left in it and no writer left
};

enum class ConsoleKind { terminal, window };

// The window for a run that has a display named and no controlling terminal
// and was given no input of its own: nothing, a device such as /dev/null, a
// virtual console of another session (what a compositor or an X session
// started from a text console passes on) or a pipe already at its end. A
// pseudo-terminal of another session, a pipe that may still bring answers,
// a file or a socket keep the terminal.
ConsoleKind ChooseConsoleKind(const StartFacts& facts);

// DISPLAY or WAYLAND_DISPLAY is set, and not to the empty string.
bool DisplayIsNamed();
