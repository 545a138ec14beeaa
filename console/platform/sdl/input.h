// What the keyboard and the mouse do in the console window: typed text and
// the line's keys go to the dialogue, the navigation keys move the view, the
// window's own shortcuts zoom, copy and paste, and the mouse selects and
// pastes.
#pragma once

#include <SDL.h>

#include <cstddef>

#include "console/platform/platform.h"

// Text the keyboard gave, as UTF-8; a character outside the code page is
// ignored.
void TypeText(const char* text, ConsoleEvents& events, std::size_t room);

// A key that gives no text: the line's Backspace and Enter, the control
// characters, the break keys, the navigation keys and the window's own.
void PressKey(const SDL_Keysym& key, ConsoleEvents& events, std::size_t room);

// The mouse on the console: the left button selects (a double click a
// word), the middle one pastes the primary selection.
void Mouse(const SDL_Event& event, ConsoleEvents& events, std::size_t room);
