// What every platform takes from the operating system it runs on, whatever
// shows the console: the executable's path and the clock. Each system's
// folder provides these (linux/system.cpp with posix/posix.cpp,
// win32/system.cpp, browser/system.cpp), with the services of its own that
// its platforms share (posix/posix.h, win32/system.h).
#pragma once

#include <cstddef>

#include "console/platform/platform.h"

// Writes the full path of the program's executable file into buffer and
// gives its length; 0 when it is unknown or does not fit.
std::size_t ExecutablePath(char* buffer, std::size_t capacity);

// One reading of the local time of day; the hundredths are the whole
// hundredths of the current second.
ClockReading LocalTime();
