// The error message box: a window of the program's own, drawn in the
// console's font at the console's size. A stop sign, the message, one OK
// button. It is a dialogue of the console (transient for it, modal, centred
// on it) and is answered by OK, Enter, Space, Escape or its close: a key
// pressed while it is shown, not the repeat of one held since before.
#pragma once

#include <SDL.h>

#include <string>

#include "console/platform/sdl/draw.h"
#include "console/platform/sdl/x11.h"

struct ErrorBox {
  SDL_Window* window;  // the box; null when none is shown
  Canvas canvas;       // what draws it
  std::string message; // the message as 8-bit codes
  SDL_Rect button;     // the OK button, in the box's pixels
  SDL_Point place;     // where the box's inside belongs: centred on the console
  int placings;        // how often it was put back there once the window manager framed it
  double pixelsPerPoint;  // the box's pixels drawn to one of its own across
  bool pressed;        // the mouse went down on the button and is still down
  bool answered;       // the user has acknowledged the message
  bool destroyed;      // another client destroyed the box's window
  // The keys already down when the box opened, until their release: their
  // repeats are no answer. On X11, by key code; the next key press the box
  // gets is one of them when skipKey is set.
  X11Keys heldAtOpen;
  bool skipKey;
};

// Opens the box over owner (null: over the display), titled "Error", with
// the icon given (null: none). False when no window can be had.
bool OpenErrorBox(ErrorBox& box, SDL_Window* owner, SDL_Surface* icon, const WindowLook& look,
                  const char* text, std::size_t length);

// Draws the box.
void DrawErrorBox(ErrorBox& box, const WindowLook& look);

// An event of the box's window: repainting, its close, the keys and the
// button that answer it.
void HandleBoxEvent(ErrorBox& box, const WindowLook& look, const SDL_Event& event);

// A key's press or release as the display reported it (on X11), before
// SDL's own event for it: a key held since before the box opened is told
// from one pressed at the box.
void NoteBoxKey(ErrorBox& box, const SDL_Event& event);

// The box shown again above its console: restored where it was minimised,
// raised, given the keys.
void BringBackErrorBox(ErrorBox& box);

// The event belongs to the box's window.
bool ForBox(const ErrorBox& box, const SDL_Event& event);

void CloseErrorBox(ErrorBox& box);
