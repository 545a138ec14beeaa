// The platforms of a run in a console of Windows.
#pragma once

#include "console/platform/platform.h"

// The console the program was started in (cmd, PowerShell, a terminal):
// keys one at a time from its input, the screen in its screen buffer.
const ConsolePlatform& WindowsConsolePlatform();

// Standard input or output redirected to a pipe or a file: keys as the
// input's bytes stand, the dialogue's plain text on standard output.
const ConsolePlatform& WindowsPipedPlatform();
