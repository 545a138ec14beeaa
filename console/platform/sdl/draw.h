// The console window's look: the fixed-pitch font at a size that can change
// (the display's scale, the user's zoom, a window made larger), the glyph of
// every code drawn in it, and the drawing of the screen and of plain text
// into a frame that a renderer puts on the display. It draws what it is
// given and keeps no state of its own beyond the font.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <string>

#include "console/platform/common/screen.h"
#include "console/platform/common/view.h"
#include "console/platform/common/select.h"

// Codes 0..255; only 32..255 have glyphs.
inline constexpr int kCodeCount = 256;

// The font sizes the window may use, in pixels per em.
inline constexpr int kSmallestFontSize = 6;
inline constexpr int kLargestFontSize = 160;

// The font the window looks for, and where a system gets it, for the one
// line a start without it writes.
inline constexpr char kFontName[] = "DejaVu Sans Mono";
inline constexpr char kFontPackage[] = "fonts-dejavu-core";

struct WindowLook {
  TTF_Font* font;                   // the fixed-pitch font of the cells, opened at start-up
  int fontSize;                     // its size now, in pixels per em
  SDL_Surface* glyphs[kCodeCount];  // each printable code drawn black on white, one cell each
  int cellWidth;                    // pixels across one cell
  int cellHeight;                   // pixels down one cell
  // The cell of every size, measured once: cellWidths[s] x cellHeights[s].
  int cellWidths[kLargestFontSize + 1];
  int cellHeights[kLargestFontSize + 1];
};

// Finds the fixed-pitch font and opens it; measures its cells at every size.
// False when no such font can be had.
bool OpenFont(WindowLook& look);

// Sets the font's size and draws every printable code at it. False when the
// glyphs cannot be had; the look is then unchanged.
bool SetFontSize(WindowLook& look, int size);

// The largest size, at least least, whose columns x lines cells fit into
// width x height pixels; least itself when none larger fits.
int LargestFittingSize(const WindowLook& look, int least, int width, int height, int columns,
                       int lines);

// Gives back the glyphs, and the font.
void FreeGlyphs(WindowLook& look);
void CloseFont(WindowLook& look);

// A window drawn through an SDL renderer (software where the display allows
// it, else whatever the display offers, as on Wayland): each frame is drawn
// into a surface of ours and put on the display whole.
struct Canvas {
  SDL_Window* window;      // the window drawn into
  SDL_Renderer* renderer;  // puts frames on the display
  SDL_Texture* texture;    // the frame's copy on the renderer's side
  SDL_Surface* frame;      // the frame being drawn, the size of the window's drawable area
};

// Makes the renderer for window. False when none can be had.
bool OpenCanvas(Canvas& canvas, SDL_Window* window);
void CloseCanvas(Canvas& canvas);

// The frame to draw into, the window's size now, cleared to white; null
// when it cannot be had.
SDL_Surface* BeginFrame(Canvas& canvas);
// Puts the drawn frame on the display.
void EndFrame(Canvas& canvas);

// Draws the part of screen that view shows, with the cells of marked
// inverted and the input cursor when cursorOn is set.
void DrawScreen(SDL_Surface* frame, const WindowLook& look, const ConsoleScreen& screen,
                const ConsoleView& view, const CellRange& marked, bool cursorOn);

// Draws 8-bit codes as a line of cells from x, y.
void DrawCodes(SDL_Surface* frame, const WindowLook& look, int x, int y, const std::string& codes);

// Black for white and white for black over an area of frame (clipped to it).
void Invert(SDL_Surface* frame, const SDL_Rect& area);
