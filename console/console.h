// The console dialogue that both programs are written against: writing texts
// and integers, reading one integer per input line, the check for input and
// output errors after every statement, and the two ways a program stops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/call_place.h"
#include "console/platform/platform.h"

// One reading of the platform's clock.
ClockReading LocalTimeOfDay();

// Start-up, before the first statement of a program body: runs the platform's
// start-up services (ending the process with 255 if they fail), binds the
// console, takes the start title from the executable's path and installs the
// console's end action. Without an argument the console is the one the run
// gets: a window of its own when started from the desktop, else the terminal.
void ConsoleStartUp();
void ConsoleStartUp(const ConsolePlatform& platform);

// Output. Each does nothing while an I/O error is pending; otherwise its
// characters are on screen when it returns. A field of a width wider than the
// text starts with blanks; a narrower width never cuts the text.
void WriteText(std::string_view text, std::int16_t width = 0);
void WriteInteger(std::int32_t value, std::int16_t width = 0);
void WriteLineEnd();

// Turns a pending I/O error into an error stop at the place of this call.
void CheckIo(CallPlace place = CallPlace::Here());

// The error stop: end actions, then the error message box, then the process
// ends with the error number as its status.
[[noreturn]] void RunErrorStop(std::uint16_t errorNumber,
                               CallPlace place = CallPlace::Here());

// The orderly end: end actions (the console turns inactive and holds), then
// the process ends with the low 8 bits of code.
[[noreturn]] void ProgramEnd(std::uint16_t code);

// Reads one integer from the console's input and discards the rest of its
// line. A line whose first word is not a number gives 0 and leaves 106 pending.
std::int32_t ReadIntegerLine();

// Converts one token (1 to 32 characters): an optional sign, then decimal
// digits or "$" and hexadecimal digits. False when it is not such a number.
bool IntegerFromText(const std::uint8_t* token, std::size_t count, std::int32_t& value);

// The console's line input: collects one typed line with echo and Backspace,
// and places it, ended by CR LF, in buffer. Gives the number of characters
// placed, or 0 when the input source has come to its end.
std::size_t ReadKeyboardLine(std::uint8_t* buffer, std::size_t capacity);

// Handles every pending console event without waiting: typed characters are
// queued, the break keys and the user's close stop the program.
void ConsolePoll();
