// The console window's process-wide state, shared by the window platform's
// two files: window.cpp (the console operations and the window's events) and
// window_draw.cpp (the font and the drawing of the screen).
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <SDL_ttf.h>

#include "screen.h"
#include "view.h"

// Codes 0..255; only 32..255 have glyphs.
inline constexpr int kCodeCount = 256;

struct WindowState {
  SDL_Window* window;               // the console window; null before it opens and once closed
  ConsoleScreen* screen;            // the 80 x 25 screen, taken at open, given back at the close
  ConsoleView view;                 // the part of the screen the window shows
  TTF_Font* font;                   // the fixed-pitch font of the cells, opened at start-up
  SDL_Surface* glyphs[kCodeCount];  // each printable code drawn black on white, one cell each
  int cellWidth;                    // pixels across one cell
  int cellHeight;                   // pixels down one cell
  bool focused;                     // the window has the keyboard focus
  bool inputCursorWanted;           // the dialogue waits for a key: the input cursor belongs there
  bool inputCursorOn;               // the blinking input cursor is drawn at this moment
  Uint32 nextBlink;                 // when the input cursor next turns on or off, in SDL ticks
  Display* xDisplay;                // the X display's connection, waited on; null elsewhere
};

extern WindowState window;

// Finds the fixed-pitch font and opens it; sets the cell size. False when no
// such font can be had.
bool OpenFont();

// Draws every printable code into glyphs, in the window surface's format.
bool MakeGlyphs();

// Gives back the glyphs and the font.
void FreeGlyphs();
void CloseFont();

// Draws the part of the screen the view shows, and the input cursor when it
// is on, and puts it on the display.
void DrawView();
