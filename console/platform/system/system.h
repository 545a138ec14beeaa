// What every platform takes from the operating system it runs on, whatever
// shows the console: the executable's path and the clock. Each operating
// system has one file here that provides these (posix.cpp for Linux), and
// the services of its own that its platforms share (posix.h).
#pragma once

#include <cstddef>

#include "console/platform/platform.h"

// Writes the full path of the program's executable file into buffer and
// gives its length; 0 when it is unknown or does not fit.
std::size_t ExecutablePath(char* buffer, std::size_t capacity);

// One reading of the local time of day; the hundredths are the whole
// hundredths of the current second.
ClockReading LocalTime();
