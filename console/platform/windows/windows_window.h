// The console window of a run started from the desktop (Explorer, a
// shortcut, a double click): a window of its own, drawn with GDI, with the
// system's own message box for the error box.
#pragma once

#include "console/platform/platform.h"

const ConsolePlatform& WindowsWindowPlatform();
