// The terminal programs people run the programs in, each with an
// interactive shell at its prompt, driven as a user drives them: keys typed
// or pasted, the screen read back, the title looked at. A bare
// pseudo-terminal (read back through a small terminal of the tests' own),
// tmux, GNU screen (on a pseudo-terminal of the given width), and xterm on a
// virtual X server of the tests' own.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/vt.h"

enum class TerminalKind { pty, tmux, screen, xterm };

struct TerminalSetup {
  TerminalKind kind;
  int columns;
  std::vector<std::string> environment;  // extra "NAME=value" entries for the terminal and its shell
};

// One terminal with a shell in it. The shell shows the status of the last
// command in its prompt: "[0]$ ".
struct ShellTerminal {
  TerminalSetup setup;
  std::string folder;  // the terminal's own temporary files
  // A bare pseudo-terminal.
  PtySession session;
  VtScreen screen;
  std::size_t shown = 0;  // how much of session.output the screen has taken
  // tmux and screen: the name of the server or session.
  std::string socket;
  // xterm: its process and window, on a display of the tests' own.
  std::string display;
  pid_t xterm = -1;
  std::string window;
};

// The name of a setup for messages: "tmux, 40 columns".
std::string SetupName(const TerminalSetup& setup);

// Opens the terminal and waits for the shell's first prompt. False when the
// terminal program (or Xvfb or xdotool) is not installed or does not come
// up; why goes to whyNot.
bool OpenShellTerminal(ShellTerminal& terminal, const TerminalSetup& setup, std::string& whyNot);
void CloseShellTerminal(ShellTerminal& terminal);
// Ends the virtual display the xterm cases share, once they are done; an
// xterm opened after starts another.
void StopXtermDisplay();

// Types bytes as a keyboard sends them: printable text, CR for Enter, 8 or
// 127 for Backspace, 3 for Ctrl+C, 26 for Ctrl+Z.
void TypeKeys(ShellTerminal& terminal, const std::string& bytes);

// Types text a piece at a time, each once the program has echoed the one
// before (its cursor moved), so that the keys never outrun the program's
// key queue of 64 characters as a fast paste would.
void TypeInPieces(ShellTerminal& terminal, const std::string& text);

// Pastes text as the terminal pastes a selection: all of it at once, each
// line end as CR.
void PasteText(ShellTerminal& terminal, const std::string& text);

// Changes the terminal's size, as a user drags its window's edge; tmux
// only. False where the terminal cannot be resized so.
bool ResizeTerminal(ShellTerminal& terminal, int columns, int rows);

// The screen's rows without trailing blanks, empty rows at the bottom left out.
std::vector<std::string> ScreenRows(ShellTerminal& terminal);

// The title the terminal shows. GNU screen keeps what a program sets as its
// window's status line, which it does not tell: there it is always "".
std::string TitleOf(ShellTerminal& terminal);

// The process that runs program (the executable's path) in the terminal,
// found by the terminal's folder on its PATH; -1 when there is none.
pid_t ProgramIn(const ShellTerminal& terminal, const std::string& program);

// Waits until rows (at least count of them) of the screen contain text;
// false on timeout.
bool WaitForScreen(ShellTerminal& terminal, const std::string& text, int timeoutMs = 8000,
                   int count = 1);

// Waits until the screen shows the shell's prompt count times (the first
// prompt counts); false on timeout.
bool WaitForPrompts(ShellTerminal& terminal, int count, int timeoutMs = 8000);

// Waits until the title is title; false on timeout.
bool WaitForTitle(ShellTerminal& terminal, const std::string& title, int timeoutMs = 5000);

// True once the shell (or the program that replaced it) has ended; its exit
// status goes to status where the terminal keeps it, else -1.
bool ShellEnded(ShellTerminal& terminal, int& status);
bool WaitForShellEnd(ShellTerminal& terminal, int& status, int timeoutMs = 5000);

// The path of a locale folder with an ISO-8859-1 locale, en_US.ISO-8859-1,
// generated once for the tests (LOCPATH); empty when it cannot be made.
std::string Latin1Locales();
