// The console on the terminal the program was started from: keys one at a
// time from standard input, the screen's text on standard output.
#pragma once

#include "console/platform/platform.h"

const ConsolePlatform& TerminalPlatform();
