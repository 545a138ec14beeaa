// The console window of a run that has a console of its own: started from
// Explorer, a shortcut or a double click, the program frees that console and
// shows the dialogue in a window drawn with GDI.
#pragma once

#include "console/platform/platform.h"

const ConsolePlatform& WindowsWindowPlatform();
