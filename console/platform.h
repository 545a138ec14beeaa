// The narrow interface between the console dialogue and what shows it: a
// terminal, a window, or the scripted double of the tests. One table of
// operations per platform; the dialogue picks one at start-up and calls
// nothing else of the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "console.h"

// Most characters one poll can deliver, the size of the dialogue's key queue.
inline constexpr std::size_t kMaxPolledKeys = 64;

// What one poll found, in the order the user produced it.
struct ConsoleEvents {
  std::uint8_t keys[kMaxPolledKeys];  // typed characters as 8-bit codes (Ctrl+C is 3)
  std::size_t keyCount;               // how many of keys are filled
  bool breakKey;                      // Ctrl+Break, or an interrupt sent from outside
  bool closed;                        // the user closed the console, or it went away
  bool inputEnded;                    // the input source has ended: no key will come again
};

struct ConsolePlatform {
  // The platform's start-up services; false when they fail.
  bool (*startUp)();
  // ConsoleOpen: shows the console titled title, with a blank screen and the
  // cursor at its top left. False when the screen's memory cannot be had.
  bool (*open)(const std::string& title);
  // ConsolePutText: shows count characters by the screen's character rules.
  void (*putText)(const std::uint8_t* text, std::size_t count);
  // ConsolePoll: collects pending events into events, at most room keys. With
  // wait set it first blocks until at least one event is there.
  void (*poll)(ConsoleEvents& events, std::size_t room, bool wait);
  // ConsoleSetTitle.
  void (*setTitle)(const std::string& title);
  // ConsoleHold: keeps the inactive console until the user closes it.
  void (*hold)();
  // ConsoleBeep.
  void (*beep)();
  // Shows or hides the input cursor at the cursor's cell.
  void (*showInputCursor)(bool shown);
  // ShowErrorBox: shows text and returns once the user has acknowledged it.
  void (*showErrorBox)(const std::string& text);
  // The full path of the program's executable file ("" when unknown).
  std::string (*executablePath)();
  // One reading of the local time of day.
  ClockReading (*localTime)();
  // Ends the process with status, giving back whatever the platform took.
  // Never returns.
  void (*exitProcess)(int status);
};

// The terminal the program was started from (standard input and output).
const ConsolePlatform& TerminalPlatform();

// The console a run gets: a window of its own for a run from the desktop
// (no controlling terminal, no input given, a display to be had), the
// terminal for every other run.
const ConsolePlatform& ChooseConsolePlatform();
