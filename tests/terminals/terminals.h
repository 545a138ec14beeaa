// The terminal programs people run the programs in, each with an
// interactive shell at its prompt, driven as a user drives them: keys typed
// or pasted, the screen read back, the title looked at. A bare
// pseudo-terminal (read back through a small terminal of the tests' own),
// tmux, GNU screen (on a pseudo-terminal of the given width), xterm, urxvt,
// st, kitty and alacritty on a virtual X server of the tests' own, Emacs'
// term, shell and eshell buffers (an Emacs server of the terminal's own,
// read through emacsclient), and ssh to a server of the terminal's own.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/vt.h"

struct ShellTerminal;

// What a terminal program can do, beyond showing a shell and taking keys.
struct TerminalCan {
  bool tellTitle;         // the title a program sets can be read back
  bool tellShellStatus;   // the exit status of the shell it ran is told
  bool runInLatin1;       // runs in ISO-8859-1 as well as in UTF-8
  bool showEveryByte;     // every byte the program sends can be seen (session.output)
  bool typeBytesAsSent;   // what is typed reaches the program as the bytes given, and
                          // the rows read back are in the terminal's own character set;
                          // else characters are typed and read back as UTF-8
  bool keepsTyping;       // an editor's buffer: what is typed stays in it as text, and
                          // is sent a line at a time
  bool jobControl;        // Ctrl+Z suspends the program and fg brings it back
};

// One terminal program, driven from outside as a user drives it. close is
// called after every open, one that failed too; resize and cursor are null
// where the terminal cannot do them.
struct TerminalDriver {
  const char* name;      // for messages: "tmux"
  const char* testName;  // in the tests' names: "Tmux"
  std::vector<int> widths;                // the widths it is tried at
  std::vector<const char*> programs;      // what must be installed for it
  TerminalCan can;
  // Starts the terminal with the shell in it (its prompt not waited for);
  // false when it does not come up, why goes to whyNot.
  bool (*open)(ShellTerminal& terminal, std::string& whyNot);
  void (*close)(ShellTerminal& terminal);
  void (*type)(ShellTerminal& terminal, const std::string& bytes);
  void (*paste)(ShellTerminal& terminal, const std::string& text);
  std::vector<std::string> (*rows)(ShellTerminal& terminal);
  std::string (*title)(ShellTerminal& terminal);
  // True once the shell has ended; its status goes to status where the
  // terminal tells it, else -1.
  bool (*ended)(ShellTerminal& terminal, int& status);
  // Its size changed from outside, as a user drags its window's edge.
  bool (*resize)(ShellTerminal& terminal, int columns, int rows);
  // Where its cursor is.
  bool (*cursor)(ShellTerminal& terminal, int& row, int& column);
  // Presses a key that types no character, by its X name ("Left", "F5");
  // null where the keys are sent as the bytes an xterm sends for them.
  void (*press)(ShellTerminal& terminal, const std::string& key) = nullptr;
  // Empties the screen for the next case; null where the shell's clear does.
  void (*clear)(ShellTerminal& terminal) = nullptr;
};

// Every terminal the tests run in a fresh terminal for each case: the bare
// pseudo-terminal, tmux, GNU screen, xterm.
const std::vector<const TerminalDriver*>& TerminalDrivers();
// The terminals a user runs the programs in that the tests keep open for
// all their cases: urxvt, st, kitty, alacritty, Emacs' term, shell and
// eshell, ssh.
const std::vector<const TerminalDriver*>& RealTerminalDrivers();
// tmux, for other shells.
const TerminalDriver& TmuxDriver();

// The first program a driver needs that is not installed, or nullptr.
const char* MissingProgram(const TerminalDriver& driver);

struct TerminalSetup {
  const TerminalDriver* driver;
  int columns;
  std::vector<std::string> environment;  // extra "NAME=value" entries for the terminal and its shell
  // The shell, where not bash: its command line, and the environment it
  // takes in place of bash's prompt settings (its prompt must read "[N]$ ";
  // "{folder}" stands for the terminal's own folder).
  std::vector<std::string> shell = {};
  std::vector<std::string> shellEnvironment = {};
};

// One terminal with a shell in it. The shell shows the status of the last
// command in its prompt: "[0]$ ".
struct ShellTerminal {
  TerminalSetup setup;
  std::string folder;  // the terminal's own temporary files
  // The bare pseudo-terminal, or the one screen runs in.
  PtySession session;
  VtScreen screen;
  std::size_t shown = 0;  // how much of session.output the screen has taken (the bare one)
  // tmux and screen: the name of the server or session.
  std::string socket;
  // xterm and the other X terminals: its process and window, on a display
  // of the tests' own.
  std::string display;
  pid_t xterm = -1;
  std::string window;
  // The rows it has now (a resize changes them).
  int height = 25;
  // st: how much of its print file earlier prints took; Emacs' shell and
  // eshell: where in the buffer the rows read back start.
  std::size_t printed = 0;
  // The server it talks to: Emacs, or ssh's server; and the program that
  // holds a selection for a paste.
  pid_t server = -1;
  pid_t selection = -1;
};

// The name of a setup for messages: "tmux, 40 columns".
std::string SetupName(const TerminalSetup& setup);

// Opens the terminal and waits for the shell's first prompt. False when the
// terminal does not come up; why goes to whyNot.
bool OpenShellTerminal(ShellTerminal& terminal, const TerminalSetup& setup, std::string& whyNot);
void CloseShellTerminal(ShellTerminal& terminal);
// Ends the virtual display the xterm cases share, once they are done; an
// xterm opened after starts another.
void StopXtermDisplay();

// Types bytes as a keyboard sends them: printable text, CR for Enter, 8 or
// 127 for Backspace, 3 for Ctrl+C, 26 for Ctrl+Z.
void TypeKeys(ShellTerminal& terminal, const std::string& bytes);

// Presses keys that type no character, by their X names: Left, Right, Up,
// Down, Home, End, Prior, Next, F1, F2, F5, F12, Tab, Escape.
void PressKeys(ShellTerminal& terminal, const std::vector<std::string>& keys);

// Empties the screen (or the buffer) for the next case, the shell's prompt
// at its top.
bool ClearTerminal(ShellTerminal& terminal);

// Types text a piece at a time, each once the program has echoed the one
// before (its cursor moved), so that the keys never outrun the program's
// key queue of 64 characters as a fast paste would.
void TypeInPieces(ShellTerminal& terminal, const std::string& text);

// Pastes text as the terminal pastes a selection: all of it at once, each
// line end as CR.
void PasteText(ShellTerminal& terminal, const std::string& text);

// Changes the terminal's size, as a user drags its window's edge. False
// where the terminal cannot be resized so.
bool ResizeTerminal(ShellTerminal& terminal, int columns, int rows);

// The screen's rows without trailing blanks, empty rows at the bottom left
// out; where the terminal keeps the rows that went off its top (screen),
// those first.
std::vector<std::string> ScreenRows(ShellTerminal& terminal);

// The title the terminal shows; "" where it does not tell it.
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

// The screen's rows with each full row joined to the one after it: the
// lines as the programs wrote them, however the terminal's width cut them.
std::vector<std::string> Unwrapped(const std::vector<std::string>& rows, int width);

// The first row from "from" on that holds text; rows.size() where none does.
std::size_t RowWith(const std::vector<std::string>& rows, const std::string& text, std::size_t from = 0);
