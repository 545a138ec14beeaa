// The console window's state, shared by its event loop and drawing
// (window.cpp) and by what the keyboard and the mouse do to it (input.cpp).
#pragma once

#include <SDL.h>
#include <X11/Xlib.h>

#include <string>

#include "console/platform/common/screen.h"
#include "console/platform/common/view.h"
#include "console/platform/sdl/box.h"
#include "console/platform/sdl/draw.h"
#include "console/platform/common/select.h"

struct WindowState {
  SDL_Window* window;       // the console window; null before it opens and once closed
  Canvas canvas;            // what draws the console window
  ConsoleScreen* screen;    // the 80 x 25 screen, taken at open, given back at the close
  ConsoleView view;         // the part of the screen the window shows
  WindowLook look;          // the font, its glyphs and the cell size
  int scaledSize;           // the font size the display's scale gives; Ctrl+0 goes back to it
  int chosenSize;           // the size zoomed to; a window made larger may show a larger one
  bool focused;             // the window has the keyboard focus
  bool inputCursorWanted;   // the dialogue waits for a key: the input cursor belongs there
  bool inputCursorOn;       // the blinking input cursor is drawn at this moment
  Uint32 nextBlink;         // when the input cursor next turns on or off, in SDL ticks
  Display* xDisplay;        // the X display's connection, waited on; null elsewhere
  Window xWindow;           // the console's X window; 0 elsewhere
  bool destroyed;           // another client destroyed the console's window
  bool displayLost;         // the display went away: nothing more is asked of it
  Selection selection;      // the cells the mouse selected
  bool swallowText;         // the key just pressed was a shortcut: its text is not typed
  ErrorBox box;             // the error box, while it is shown
  bool boxInConsole;        // the display cannot place a box over the console: it is drawn inside
  SDL_Surface* icon;        // the program's icon, the console's and the box's
  double pixelsPerPoint;    // the window's pixels drawn to one of its own across
  std::string noWindow;     // why the display can give no window; empty where it can
};

extern WindowState window;

// Draws what the window shows now.
void Redraw();

// The font at a new size, the window at the whole screen's size for it as
// far as the display has room.
void Zoom(int size);
