// The console window as screen readers read it: its screen as one text
// with the caret at the cursor, named by the window's title, for UI
// Automation (a document with the Text pattern) and for Active
// Accessibility (a text whose value is the screen). Nothing of it is loaded,
// and no event is raised, until a reader first asks the window for its
// object.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/platform/common/screen.h"

// The answer to WM_GETOBJECT: the window's objects for the two kinds of
// reader, the system's answer for every other object.
LRESULT AnswerGetObject(HWND window, const ConsoleScreen* screen, WPARAM wParam, LPARAM lParam);

// The window's title, before it opens and whenever it changes.
void AccessibleTitleChanged(const std::wstring& title);

// The screen changed by the characters drawn (the line input's echo of a
// typed key, or output): rows, caret or both.
void AccessibleScreenChanged(const ConsoleScreen& screen, const std::uint8_t* drawn,
                             std::size_t count, bool echo);

// The window is going: readers are told that its objects are gone.
void AccessibleWindowClosed(HWND window);
