// The error box's layout and its stop sign, in pixels for the console's
// cells. No window: the box draws what this lays out.
#pragma once

#include <SDL.h>

#include <cstddef>

// The box's layout, in the console's cells: a margin of two cells across and
// one line down, the stop sign two lines high, the message beside it, the
// button below, eight cells wide and one and a half lines high, "OK" in its
// middle.
struct BoxLayout {
  int width, height;  // the whole box
  SDL_Rect sign;      // the stop sign's square
  int textX, textY;   // where the message's first cell is
  SDL_Rect button;    // the OK button
  int okX, okY;       // where the button's "OK" starts
};

BoxLayout LayOutBox(int cellWidth, int cellHeight, std::size_t messageLength);

// The stop sign: a red octagon filling the square, with a white bar across
// its middle.
void DrawStopSign(SDL_Surface* frame, const SDL_Rect& square);

// The stop sign's colours.
inline constexpr SDL_Color kStopRed = {204, 0, 0, 255};
inline constexpr SDL_Color kStopBar = {255, 255, 255, 255};
