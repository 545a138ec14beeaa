/*
 * Places the error box's parts by whole-pixel arithmetic on the cell size and message length, and
 * paints the stop sign row by row.
 */
#include "console/platform/sdl/box_layout.h"

#include <algorithm>

BoxLayout LayOutBox(int cellWidth, int cellHeight, std::size_t messageLength) {
  const int cw = cellWidth, ch = cellHeight;
  BoxLayout layout;
  const int sign = 2 * ch;
  const int text = static_cast<int>(messageLength) * cw;
  // The message stays on one line, so the width grows with it: 9 by 18 cells and 20 codes give 18
  // + 36 + 18 + 180 + 18 = 270.
  layout.width = 2 * cw + sign + 2 * cw + text + 2 * cw;
  layout.sign = {2 * cw, ch, sign, sign};
  layout.textX = 2 * cw + sign + 2 * cw;
  layout.textY = ch + (sign - ch) / 2;
  const int buttonWidth = 8 * cw, buttonHeight = ch + ch / 2;
  layout.button = {(layout.width - buttonWidth) / 2, ch + sign + ch, buttonWidth, buttonHeight};
  layout.height = layout.button.y + buttonHeight + ch;
  layout.okX = layout.button.x + (layout.button.w - 2 * cw) / 2;
  layout.okY = layout.button.y + (layout.button.h - ch) / 2;
  return layout;
}

namespace {

void Fill(SDL_Surface* frame, SDL_Rect area, SDL_Color colour) {
  SDL_FillRect(frame, &area, SDL_MapRGB(frame->format, colour.r, colour.g, colour.b));
}

}  // namespace

void DrawStopSign(SDL_Surface* frame, const SDL_Rect& square) {
  const int size = square.w;
  const int corner = size * 29 / 100;  // how far the slanted edges cut in
  for (int y = 0; y < size; ++y) {
    // Counting from the nearer of top and bottom mirrors the slants: at size 36, rows 0 and 35 are
    // inset by 10, rows 10 to 25 not at all.
    int fromEdge = std::min(y, size - 1 - y);
    int inset = std::max(0, corner - fromEdge);
    Fill(frame, {square.x + inset, square.y + y, size - 2 * inset, 1}, kStopRed);
  }
  const int barHeight = std::max(2, size / 6);
  Fill(frame, {square.x + size / 5, square.y + (size - barHeight) / 2, size - 2 * (size / 5), barHeight},
       kStopBar);
}
