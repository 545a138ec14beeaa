// The console dialogue's process-wide state, and the operations its files
// share. Program bodies never touch it; it is visible here for the
// dialogue's own files and for the tests.
//
// The files call one way only: output.cpp and input.cpp call down into
// core.cpp (the console itself), which calls down into stop.cpp (the two
// stops) and into the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/call_place.h"

struct ConsolePlatform;

// The call that failed: a fixed number for its code unit, and the position
// just after the call within that unit.
struct FailPlace {
  std::uint16_t unit;
  std::uint16_t offset;
};

// The code unit of a source file: the program bodies are unit 1, the
// console's own code unit 2, the real-number operations unit 3; any other
// file is unit 0.
std::uint16_t CodeUnitOf(std::string_view file);

// The place of a call in the code: its file's code unit, and the line of the
// call as the offset.
FailPlace PlaceOf(const CallPlace& location);

using EndAction = void (*)();
inline constexpr std::size_t kMaxEndActions = 4;

struct StopState {
  std::uint16_t pendingIoError;            // error of a failed I/O operation; 0 = none
  std::uint16_t stopCode;                  // the code the process ends with
  std::optional<FailPlace> failPlace;      // set by an error stop, none for an orderly end
  EndAction endActions[kMaxEndActions];    // run by both stops, the last installed first
  std::size_t endActionCount;              // how many of endActions are installed
};

inline constexpr std::size_t kOutputBufferSize = 128;
inline constexpr std::size_t kInputBufferSize = 128;
inline constexpr std::size_t kKeyQueueSize = 64;
inline constexpr std::size_t kTitleStore = 80;  // bytes, the terminator included

struct ConsoleState {
  const ConsolePlatform* platform;               // what shows the console
  char startTitle[kTitleStore];                  // the executable's path, at most 79 characters and a NUL
  std::size_t startTitleLength;                  // how many characters startTitle holds
  bool consoleShown;                             // the console is open and not closed by the user
  bool breakKeysActive;                          // Ctrl+C and Ctrl+Break stop the program
  bool inputCursorShown;                         // the input cursor marks the cursor's cell
  bool noMoreKeys;                               // the input source has ended: no key will come again
  std::uint8_t outputBuffer[kOutputBufferSize];  // characters of a write not yet handed over
  std::size_t outputCount;                       // how many of outputBuffer are filled
  std::uint8_t inputBuffer[kInputBufferSize];    // the last line the line input gave
  std::size_t readPosition;                      // next character of inputBuffer to read
  std::size_t fillCount;                         // characters in inputBuffer
  std::uint8_t keyQueue[kKeyQueueSize];          // typed characters not yet taken, a ring
  std::size_t keyHead;                           // position of the oldest queued character
  std::size_t keyCount;                          // how many characters are queued
};

extern StopState stop;
extern ConsoleState console;

// The stops' end actions, run by both stops, the last installed first.
void InstallEndAction(EndAction action);

// The console itself (core.cpp), shared by the output and input halves.
// ConsoleOpen: opens the console (error 203 when its screen cannot be had).
void ConsoleOpen();
// ConsolePutText: hands characters to the console, opening it first; each
// BEL among them is a ConsoleBeep.
void ConsolePutText(const std::uint8_t* text, std::size_t count);
// ConsoleEchoKeys: the line input's echo of the keys it has taken, in the
// order it took them (never a BEL), shown as ConsolePutText shows them; a
// platform whose console shows the typing itself leaves the echo out.
void ConsoleEchoKeys(const std::uint8_t* codes, std::size_t count);
// ConsoleBeep: sounds the platform's alert.
void ConsoleBeep();
// Handles the console's pending events (typed characters into keyQueue, the
// break keys, the user's close), first waiting for one when wait is set.
// ConsolePoll is this without the wait.
void HandleConsoleEvents(bool wait);
// Waits, with the input cursor shown, until keyQueue holds a typed
// character or no key will come again; gives how many are queued.
std::size_t WaitForKeys();

// The oldest typed characters in keyQueue, as many as lie one after the
// other in its ring (at least one), waiting for one when the queue is
// empty; 0 once it is empty and no key will come again. They stay queued
// until TakeKeys takes them.
inline std::size_t QueuedKeys(const std::uint8_t*& keys) {
  if (console.keyCount == 0 && WaitForKeys() == 0) return 0;
  keys = console.keyQueue + console.keyHead;
  const std::size_t toRingEnd = kKeyQueueSize - console.keyHead;
  return console.keyCount < toRingEnd ? console.keyCount : toRingEnd;
}

// Takes the count oldest characters from keyQueue.
inline void TakeKeys(std::size_t count) {
  console.keyHead = (console.keyHead + count) % kKeyQueueSize;
  console.keyCount -= count;
}
