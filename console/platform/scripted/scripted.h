// The scripted console: a platform for tests. It draws the same 80 x 25
// screen as a window would, takes typed keys, breaks, closes and the end of
// input from a script at chosen points, and lets the test read back the
// screen, the title, the message box, every hand-over and the exit status.
// Its keys follow the platforms' rule for keys that find no room: like a
// pipe by default, like a keyboard when the script says so.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform/platform.h"
#include "console/platform/common/screen.h"

// Thrown by the scripted exitProcess, so a test can run a program to its end
// inside its own process and look at what it left.
struct ScriptExit {
  int status;
};

// When one scripted step reaches the program.
enum class ScriptWhen {
  waiting,  // at the next poll that waits for input
  anyPoll,  // at the next poll of any kind, such as the one after output
};

enum class ScriptStepKind { keys, breakKey, close, endInput };

struct ScriptStep {
  ScriptStepKind kind;
  std::string keys;  // the characters of a keys step, as 8-bit codes
  ScriptWhen when;
};

struct ScriptRecord {
  std::vector<ScriptStep> steps;        // still to be delivered, in order
  bool keyboard;                        // keys are typed, not piped: those beyond the room are dropped
  bool openFails;                       // ConsoleOpen reports no memory for the screen
  bool exitForReal;                     // exitProcess ends the process instead of throwing
  bool opened;                          // ConsoleOpen has run
  int openCount;                        // how often ConsoleOpen ran
  ConsoleScreen screen;                 // the 80 x 25 screen and its cursor
  std::string title;                    // the console's title
  std::vector<std::string> handOvers;   // the text of every drawText call
  std::vector<std::string> log;         // "open", "title:...", "hold", "box:...", "exit:N", ...
  std::string errorBox;                 // the text of the message box, if one was shown
  int beeps;                            // how often ConsoleBeep sounded
  int polls;                            // how often collectEvents ran, waiting or not
  int waits;                            // how many of those polls waited
  bool inputCursorShown;                // the input cursor is shown now
  int inputCursorShows;                 // how often it was shown
  std::string executablePath;           // what executablePath gives
  ClockReading clock;                   // what localTime gives
  bool startUpFails;                    // the start-up services fail
  bool lastWriteFails;                  // the text held back at the end cannot be written
};

// The script and everything recorded; reset by ScriptReset.
extern ScriptRecord script;

// Starts a fresh script: blank screen, empty logs, no steps, path
// "/usr/bin/test-program", clock 00:00:00.00.
void ScriptReset();
// Adds steps to the script.
void ScriptType(std::string_view keys, ScriptWhen when = ScriptWhen::waiting);
void ScriptBreak(ScriptWhen when = ScriptWhen::waiting);
void ScriptClose(ScriptWhen when = ScriptWhen::waiting);
void ScriptEndInput(ScriptWhen when = ScriptWhen::waiting);

// Line n (0..24) of the screen, trailing blanks removed.
std::string ScreenText(int line);

const ConsolePlatform& ScriptedPlatform();
