// The console window's look: the fixed-pitch font, the glyph of every code
// drawn in it, and the drawing of a view of the screen. It draws what it is
// given and keeps no state of its own.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include "console/platform/screen.h"
#include "console/platform/view.h"

// Codes 0..255; only 32..255 have glyphs.
inline constexpr int kCodeCount = 256;

struct WindowLook {
  TTF_Font* font;                   // the fixed-pitch font of the cells, opened at start-up
  SDL_Surface* glyphs[kCodeCount];  // each printable code drawn black on white, one cell each
  int cellWidth;                    // pixels across one cell
  int cellHeight;                   // pixels down one cell
};

// Finds the fixed-pitch font and opens it; sets the cell size. False when no
// such font can be had.
bool OpenFont(WindowLook& look);

// Draws every printable code into glyphs, in the pixel format of surface.
bool MakeGlyphs(WindowLook& look, const SDL_Surface& surface);

// Gives back the glyphs, and the font.
void FreeGlyphs(WindowLook& look);
void CloseFont(WindowLook& look);

// Draws the part of screen that view shows into the window, with the input
// cursor when cursorOn is set, and puts it on the display.
void DrawView(SDL_Window* window, const WindowLook& look, const ConsoleScreen& screen,
              const ConsoleView& view, bool cursorOn);
