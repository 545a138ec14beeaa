// Where the console window goes and how large it is: the display's scale,
// the part of the display windows may use, the frame the window manager
// puts around the window, and the window's size for a font size.
#pragma once

#include <SDL.h>
#include <X11/Xlib.h>

#include "console/platform/sdl/draw.h"

// The usable part of the display the window is on (the whole display less
// panels and docks).
SDL_Rect UsableArea(SDL_Window* window);

// How much larger than at 96 dots per inch the display wants text. The X
// display's connection is null where the window is not on X11.
double DisplayScale(SDL_Window* window, Display* xDisplay);

// How much larger than at 96 dots per inch a display's own resolution wants
// text, in half steps, where only a clearly higher one counts. A resolution
// that no screen has (none, under 30 or over 1000 dots per inch: an output
// that reports no physical size) is none at all, 1, and leaves the
// compositor's own scale to decide.
double ScaleOfResolution(double dpi);

// How many of the window's drawn pixels go to one of its own across: 1
// on X11; on Wayland the output's scale, so that text is drawn at the
// output's own pixels rather than at 1 and enlarged, blurred.
double PixelsPerPoint(SDL_Window* window);

// The window's drawn size in pixels.
void PixelSize(SDL_Window* window, int& width, int& height);

// The frame the window manager puts around the window: left, right, top
// and bottom.
void FrameOf(SDL_Window* window, int frame[4]);

// The window's size (in its own units, not pixels drawn) for the whole
// screen at the font size given, no larger than the usable area less the
// window's frame.
void FitToDisplay(SDL_Window* window, const WindowLook& look, int fontSize, int& width,
                  int& height);

// The window, not yet shown, is placed by the window manager: SDL asks
// for the display's centre, where every run would open on top of the last.
void LeaveToWindowManager(SDL_Window* window);

// Keeps the window and its frame inside the usable area.
void KeepOnDisplay(SDL_Window* window);

// Where the inside of a window of width x height at place goes so that the
// window and its frame (left, right, top, bottom) lie inside the usable
// area: moved as little as it must be. A window too large for the area has
// its frame's top left at the area's.
SDL_Point KeptInside(SDL_Point place, int width, int height, const SDL_Rect& usable,
                     const int frame[4]);

// The window at the whole screen's size for the look's font size as far as
// the display has room, kept inside the usable area; its new size in width
// and height.
void SizeForFont(SDL_Window* window, const WindowLook& look, int fontSize, int& width,
                 int& height);
