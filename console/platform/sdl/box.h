// The error message box, drawn in the console's font at the console's size:
// a stop sign, the message, one OK button. It is a dialogue of the console
// (modal, centred on it) and is answered by OK, Enter, Space, Escape or its
// close: a key pressed while it is shown, not the repeat of one held since
// before. Where the display can place a dialogue over its parent it is a
// window of its own, transient for the console; where it cannot (a Wayland
// compositor that puts every new window in its corner), it is drawn inside
// the console's window, over the middle of its screen, titled "Error" as
// the window would be, and takes the console's keys and mouse.
#pragma once

#include <SDL.h>

#include <string>

#include "console/platform/sdl/draw.h"
#include "console/platform/sdl/x11.h"

struct ErrorBox {
  SDL_Window* window;  // the box's window, or the console's for a box drawn in it; null when none is shown
  bool inConsole;      // drawn inside the console's window, which takes its events
  Canvas canvas;       // what draws it
  std::string message; // the message as 8-bit codes
  SDL_Rect button;     // the OK button, in the pixels of the window it is drawn in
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
// the icon given (null: none); inside owner's window where inConsole is set
// (and there is an owner). False when no window can be had.
bool OpenErrorBox(ErrorBox& box, SDL_Window* owner, SDL_Surface* icon, const WindowLook& look,
                  const char* text, std::size_t length, bool inConsole = false);

// Draws the box in its own window. A box in the console is drawn with the
// console's screen, by PaintBoxInConsole.
void DrawErrorBox(ErrorBox& box, const WindowLook& look);

// Draws a box shown inside the console over frame, the console's drawn
// screen: centred on it, with a title bar and a frame of its own.
void PaintBoxInConsole(SDL_Surface* frame, ErrorBox& box, const WindowLook& look);

// An event of the box's window: repainting, its close, the keys and the
// button that answer it. For a box in the console, the console's keys and
// mouse buttons; the console is drawn again after them.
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
