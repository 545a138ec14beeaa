// The platforms of a run on Windows, one of which win32/choose.cpp gives
// each run.
#pragma once

#include "console/platform/platform.h"

// The console the program was started in (cmd, PowerShell, a terminal):
// keys one at a time from its input, the screen in its screen buffer.
const ConsolePlatform& WindowsConsolePlatform();

// Standard input or output redirected to a pipe or a file: keys as the
// input's bytes stand, the dialogue's plain text on standard output.
const ConsolePlatform& WindowsPipedPlatform();

// The console window of a run started from the desktop (Explorer, a
// shortcut, a double click): a window of its own, drawn with GDI, with the
// system's own message box for the error box.
const ConsolePlatform& GdiWindowPlatform();
