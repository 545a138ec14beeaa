// What every platform takes from the operating system it runs on, whatever
// shows the console: the executable's path and the clock. Each system's
// folder provides these (linux/system.cpp with posix/posix.cpp,
// win32/system.cpp, browser/system.cpp), with the services of its own that
// its platforms share (posix/posix.h, win32/system.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/platform/platform.h"

// Writes the full path of the program's executable file into buffer and
// gives its length; 0 when it is unknown or does not fit.
std::size_t ExecutablePath(char* buffer, std::size_t capacity);

// One reading of the local time of day; the hundredths are the whole
// hundredths of the current second.
ClockReading LocalTime();

// The error stop, from wherever it is called: runs the console's
// ErrorStopSequence with the error's number and place. The console's own
// definition calls it there and then; a system may give its own. On the
// page, where a wait needs every frame beneath it to be one that can be
// resumed, it starts afresh from the page's event loop, the caller's frames
// dropped for good; so the functions that can reach an error stop but never
// wait (the arithmetic) need no such frames.
[[noreturn]] void StartErrorStop(std::uint16_t errorNumber, std::uint16_t unit,
                                 std::uint16_t offset);

// The console's side: the stop's end actions, the error box and the exit.
[[noreturn]] void ErrorStopSequence(std::uint16_t errorNumber, std::uint16_t unit,
                                    std::uint16_t offset);
