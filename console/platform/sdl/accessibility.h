// The console window for screen readers. Only when the desktop's
// accessibility is on, as its accessibility bus says, is the plugin that
// shows the window to them loaded; otherwise every call here does nothing
// and no accessibility library is mapped.
#pragma once

#include <cstddef>

struct ConsoleScreen;
struct pollfd;

// The window opened with its title: asks the session bus whether
// accessibility is on, and if so loads the plugin and shows the window.
void AccessibleConsoleOpened(const char* title, std::size_t length);
void AccessibleTitle(const char* title, std::size_t length);
void AccessibleFocus(bool focused);
// Output drew the screen; it scrolled up scrolls times on the way.
void AccessibleScreen(const ConsoleScreen& screen, int scrolls);
// The error box opened with its message (8-bit codes) and button, and
// closed.
void AccessibleBoxOpened(const char* message, std::size_t length, const char* button);
void AccessibleBoxClosed();
// A wait watches the plugin's descriptors beside its own (see
// AccessibleConsole); without the plugin it watches none.
int AccessiblePrepareWait(pollfd* fds, int room, int* timeoutMs);
void AccessibleFinishWait(pollfd* fds, int count);
void AccessibleDispatch();
