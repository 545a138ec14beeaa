// What the platforms on Windows take alike from the system, beside the
// services every system provides (system.h): the console's control events
// and the conversions between UTF-8 and the system's UTF-16.
#pragma once

#include <windows.h>

#include <string>

#include "console/platform/platform.h"
#include "console/platform/system.h"

// Routes the console's control events to the waits: Ctrl+C and Ctrl+Break
// are the break key; the console's close, the user's logoff and the
// system's shutdown are the user closing the console. False when the
// handler cannot be installed.
bool RouteControlEvents();

// The end of the session as the console going away. A program that has
// the system's window library loaded is told of a logoff or a shutdown
// through its top-level windows, not through the control handler: a hidden
// window of its own, with a thread for its messages, takes the news: the
// waits see it as the console's close (ControlEventsNoted, then
// TakeControlEvents), and the process ends with 255 if the dialogue has not
// ended it some seconds later.
void WatchSessionEnd();

// An event that is set while control events are noted and not yet taken:
// a wait includes it among the handles it waits for.
HANDLE ControlEventsNoted();

// The control events noted since the last look, into events.
void TakeControlEvents(ConsoleEvents& events);

// Runs before the process ends by the console's close, a logoff or a
// shutdown, when the dialogue has not ended it in time by itself, and when
// the program crashes: the platform gives back what it took (the console's
// modes and title). Set once at start-up; safe to run twice.
void SetGiveBack(void (*giveBack)());

// The system's own message box for an error: no owner, the system's
// caption ("Error"), the stop icon, one OK button, above every window.
// A key held down since before it opened (the Enter that ended the answer,
// held on) answers it neither by its repeats nor by its release. Returns
// once it is answered.
void SystemErrorBox(const std::wstring& text);

// UTF-8 as UTF-16 and back; an invalid sequence becomes U+FFFD.
std::wstring WideFromUtf8(const char* text, std::size_t length);
std::string Utf8FromWide(const wchar_t* text, std::size_t length);

// The handle is one of a console's (its input or its screen buffer).
bool IsConsoleHandle(HANDLE handle);
