// The narrow interface between the console dialogue and what shows it: a
// terminal, a window, or the scripted double of the tests. One table of
// entries per platform; the dialogue picks one at start-up and calls nothing
// else of the system. The window's table comes from a plugin built with its
// own C++ runtime, so everything that crosses this interface is plain data:
// pointers with lengths, fixed arrays and plain structs; no library type, no
// exception and no allocation crosses it.
//
// Each platform fills the table in a folder named by what it runs on or
// draws with, from the pure modules that every platform reuses and from the
// services of the operating system under it (system.h, and what that system
// shares among its platforms):
//
//   common/    the screen rules, the code page, the key decoder, the view,
//              the screen's effects as plain text
//   posix/     what any POSIX system gives the terminal and the window:
//              signals through a self-pipe, the descriptors, the clock
//   linux/     what is Linux's own: the choice of console at start-up
//              (ChooseConsolePlatform), /proc, its signals and clock
//   terminal/  the terminal the program was started from
//   sdl/       the console window on Linux desktops, drawn with SDL, a
//              plugin that only a run from the desktop loads
//   win32/     Windows: the choice of console, the Windows console, the
//              piped dialogue, the window drawn with GDI, the system's services
//   browser/   the page's console, and the browser's services
//   scripted/  the double that the tests and the fuzz harnesses run on
#pragma once

#include <cstddef>
#include <cstdint>

// The local time of day, as the clock reads it once.
struct ClockReading {
  int hour;        // 0..23
  int minute;      // 0..59
  int second;      // 0..59
  int hundredths;  // 0..99, whole hundredths of the current second
};

// Most characters one poll can deliver, the size of the dialogue's key queue.
inline constexpr std::size_t kMaxPolledKeys = 64;

// What one poll found, in the order the user produced it.
//
// Keys that find no room: a poll is told how many characters the dialogue's
// queue still has room for and delivers at most that many. Where a user
// types (a terminal, the window) the poll takes every key that is ready and
// drops those beyond the room, as a keyboard whose buffer is full does;
// where the input is a pipe or a file it delivers no more than the room and
// only to a poll that waits: what it has read beyond is delivered later, so
// nothing is lost while the program runs. After the line the dialogue
// waits for, such a poll may deliver the whole lines that follow it in
// what was read, so that each line need not be waited for, but only lines
// of printable characters, and none after a line with a break key: a break
// key is found when the dialogue asks for its line, as it would be a line
// at a time. What was read and not taken by the dialogue when the program
// ends (the dialogue tells keysNotTaken how many of the keys delivered it
// left) is dropped, as keys typed ahead are; a file is left at the first
// byte not taken, so that the next program to read it starts there. The
// break keys are never dropped and never queued: Ctrl+C, Ctrl+Break and an
// interrupt from outside all set breakKey, wherever they stand among the
// keys.
struct ConsoleEvents {
  std::uint8_t keys[kMaxPolledKeys];  // typed characters as 8-bit codes, never 3
  std::size_t keyCount;               // how many of keys are filled
  bool breakKey;                      // Ctrl+C, Ctrl+Break, or an interrupt sent from outside
  bool closed;                        // the user closed the console, or it went away
  bool inputEnded;                    // the input source has ended: no key will come again
};

struct ConsolePlatform {
  // The platform's start-up services; false when they fail.
  bool (*startUp)();
  // Shows the console titled title (length bytes), with a blank screen and
  // the cursor at its top left. False when the screen's memory cannot be had.
  bool (*showConsole)(const char* title, std::size_t length);
  // Shows count characters by the screen's character rules; a BEL never
  // comes among them (the alert is beep's).
  void (*drawText)(const std::uint8_t* text, std::size_t count);
  // Collects pending events into events, at most room keys. With wait set it
  // first blocks until at least one event is there.
  void (*collectEvents)(ConsoleEvents& events, std::size_t room, bool wait);
  // Gives the console the title (length bytes).
  void (*setTitle)(const char* title, std::size_t length);
  // Keeps the inactive console until the user closes it.
  void (*holdInactive)();
  // Sounds the alert.
  void (*beep)();
  // Shows or hides the input cursor at the cursor's cell.
  void (*showInputCursor)(bool shown);
  // Shows the error message text (length bytes) and returns once the user
  // has acknowledged it.
  void (*showErrorBox)(const char* text, std::size_t length);
  // Writes the full path of the program's executable file into buffer and
  // gives its length; 0 when it is unknown or longer than capacity.
  std::size_t (*executablePath)(char* buffer, std::size_t capacity);
  // One reading of the local time of day.
  ClockReading (*localTime)();
  // Writes whatever text the platform still holds back, just before the
  // end. True when that last write failed: the console went away before the
  // end and the text is lost (a console gone already before it, which the
  // next look would have found, is no loss of this write). The dialogue then
  // ends an orderly end as the user's close, with 255.
  bool (*finishOutput)();
  // Ends the process with status, giving back whatever the platform took.
  // Never returns.
  void (*exitProcess)(int status);
  // Shows the line input's echo of the keys it has taken (count codes, in
  // the order taken), by the screen's character rules as drawText shows
  // them. Apart from the echo the dialogue writes its own text, always
  // through drawText. Null where an echo is drawn as any other text
  // (through drawText, a key at a time).
  void (*drawEcho)(const std::uint8_t* codes, std::size_t count);
  // At the end, before finishOutput: the last count keys delivered were not
  // taken by the dialogue. Null where what was read cannot be given back.
  void (*keysNotTaken)(std::size_t count);
};

// The console a run gets: a window of its own for a run from the desktop
// (no controlling terminal, no input given, a display to be had), the
// terminal for every other run.
const ConsolePlatform& ChooseConsolePlatform();
