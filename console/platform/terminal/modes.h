// The terminal's input modes while the program runs, and the signals that
// stop, continue, resize or end a program on a terminal. The modes belong to
// the terminal, not to the process: they stay as set while the program is
// stopped and after it has gone, so they are given back on every way out.
#pragma once

// Waits, stopped, until the program's process group is the terminal's
// foreground group. A program started in the background (with "&")
// finds the terminal in the modes of the shell's line editor, which holds
// it meanwhile; the terminal stops it as it touches the terminal, and the
// shell's fg continues it with the shell's own modes back. Returns at once
// where the terminal is not the program's controlling terminal, and where
// the terminal lets a job in the background change it (SIGTTOU ignored or
// blocked) or can stop none (an orphaned process group, to which the modes'
// own setting then fails). False when an interrupt, a hang-up or a
// termination came meanwhile: the program is to end before it began.
bool WaitForTheForeground();

// Takes the terminal's input modes for the program: every key reaches it one
// at a time, with no line editing, no echo, no signals from keys and no flow
// control. The modes found are the user's, given back at the end: taken
// once the program owns the terminal (WaitForTheForeground). False when the
// terminal refuses them.
bool TakeInputModes();

// The terminal runs in the program's input modes, which are to be given back.
bool InputModesTaken();

// The user's modes again, with what was typed and not read thrown away;
// nothing once they are back. Async-signal-safe. The caller blocks every
// signal meanwhile, so that no stop or continue sets the program's modes
// again between the user's modes and the note that they are back.
void GiveBackInputModes();

// The user's suspend character (Ctrl+Z), -1 when there is none. Known once
// the modes are taken.
int UserSuspendKey();

// The user's modes had the echo off: whatever shows the terminal (an
// editor's shell buffer) shows the typing itself. Known once the modes are
// taken.
bool UserEchoWasOff();

// Catches the signals of a program on a terminal: a crash or a quit runs
// giveBack, then does what it would have done; a stop (the suspend key, or
// from outside) sets the user's modes while the program is stopped and the
// program's again after; a continue sets the program's modes again and
// notes that the line being typed is to be shown again; a resize notes a
// new width. Both notes wake the waits. False when the suspend signal is
// ignored, so that the suspend key stops nothing. Around a stop it catches
// (not SIGSTOP) it runs leave just before the program stops and comeBack
// once it has continued, both async-signal-safe: what the terminal shows of
// the program (its title) is the user's while it is stopped.
bool CatchTerminalSignals(void (*giveBack)(), void (*leave)(), void (*comeBack)());

// Whether a continue came since the last look. Each look takes the note.
bool TakeContinued();

// Whether the terminal was resized since the last look. Each look takes the
// note.
bool TakeResized();
