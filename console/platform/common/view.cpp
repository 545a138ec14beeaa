/*
 * Keeps a window's rectangle of whole cells inside the 80 x 25 screen while it is resized,
 * scrolled or brought to a cell. Scrolling and showing a cell only work out a wanted origin, which
 * may lie outside the screen; one shared step then clamps it and tells whether the view really
 * moved. The caller holds the view, and nothing is remembered here between calls.
 */
#include "console/platform/common/view.h"

#include <algorithm>

#include "console/platform/common/screen.h"

namespace {

// The view's origin kept inside the screen for its size.
void Clamp(ConsoleView& view) {
  // The size must already be within 1..80 by 1..25: a larger one would make the upper bound
  // negative, which std::clamp does not allow.
  view.left = std::clamp(view.left, 0, kScreenColumns - view.columns);
  view.top = std::clamp(view.top, 0, kScreenLines - view.lines);
}

// Compares after clamping, so a move that the edge cancels gives false.
bool MoveTo(ConsoleView& view, int left, int top) {
  ConsoleView before = view;
  view.left = left;
  view.top = top;
  Clamp(view);
  return view.left != before.left || view.top != before.top;
}

}  // namespace

ConsoleView WholeScreenView() { return {0, 0, kScreenColumns, kScreenLines}; }

bool ViewResize(ConsoleView& view, int columns, int lines) {
  ConsoleView before = view;
  // The size is settled before Clamp, which derives the origin's limits from it.
  view.columns = std::clamp(columns, 1, kScreenColumns);
  view.lines = std::clamp(lines, 1, kScreenLines);
  Clamp(view);
  return view.left != before.left || view.top != before.top || view.columns != before.columns ||
         view.lines != before.lines;
}

bool ViewShowCell(ConsoleView& view, int column, int line) {
  int left = view.left;
  int top = view.top;
  if (column < left) left = column;
  // The + 1 puts the cell on the last column: column 30 with 20 columns gives left 11, showing
  // 11..30.
  if (column >= left + view.columns) left = column - view.columns + 1;
  if (line < top) top = line;
  if (line >= top + view.lines) top = line - view.lines + 1;
  return MoveTo(view, left, top);
}

bool ViewScroll(ConsoleView& view, ViewKey key) {
  int left = view.left;
  int top = view.top;
  switch (key) {
    case ViewKey::lineUp: --top; break;
    case ViewKey::lineDown: ++top; break;
    case ViewKey::columnLeft: --left; break;
    case ViewKey::columnRight: ++left; break;
    case ViewKey::pageUp: top -= view.lines; break;
    case ViewKey::pageDown: top += view.lines; break;
    case ViewKey::pageLeft: left -= view.columns; break;
    case ViewKey::pageRight: left += view.columns; break;
    case ViewKey::home: left = 0; break;
    // Deliberately too far: MoveTo brings 80 back to 80 - columns.
    case ViewKey::end: left = kScreenColumns; break;
    case ViewKey::top: top = 0; break;
    case ViewKey::bottom: top = kScreenLines; break;
  }
  return MoveTo(view, left, top);
}

bool ViewShowsCell(const ConsoleView& view, int column, int line) {
  return column >= view.left && column < view.left + view.columns && line >= view.top &&
         line < view.top + view.lines;
}
