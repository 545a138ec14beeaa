/*
 * Keeps a range of screen cells between a fixed first cell and a moving end, and reads its text
 * off the screen. StartSelection sets both ends, SelectTo moves the second while dragging is set,
 * and EndSelection stops the drag but leaves the range marked. Either end may come first, so
 * InRange and SelectedText number the cells in reading order and swap the ends when needed.
 */
#include "console/platform/common/select.h"

#include <utility>

#include "console/platform/common/codepage.h"

bool InRange(const CellRange& range, int column, int line) {
  if (!range.shown) return false;
  int from = range.fromLine * kScreenColumns + range.fromColumn;
  int to = range.toLine * kScreenColumns + range.toColumn;
  if (from > to) std::swap(from, to);
  int cell = line * kScreenColumns + column;
  return cell >= from && cell <= to;
}

void StartSelection(Selection& selection, int column, int line) {
  selection.cells = {false, column, line, column, line};
  selection.dragging = true;
}

bool SelectTo(Selection& selection, int column, int line) {
  if (!selection.dragging) return false;
  CellRange& cells = selection.cells;
  if (cells.shown && cells.toColumn == column && cells.toLine == line) return false;
  // A click that stays on its cell marks nothing; once a range is shown, coming back to the first
  // cell marks that cell alone.
  if (!cells.shown && cells.fromColumn == column && cells.fromLine == line) return false;
  cells.shown = true;
  cells.toColumn = column;
  cells.toLine = line;
  return true;
}

bool EndSelection(Selection& selection) {
  bool marked = selection.dragging && selection.cells.shown;
  selection.dragging = false;
  return marked;
}

void SelectWord(Selection& selection, const ConsoleScreen& screen, int column, int line) {
  // Without this, SelectTo could still move the end of the marked word.
  selection.dragging = false;
  selection.cells.shown = false;
  const std::uint8_t* cells = screen.cells[line];
  if (cells[column] == ' ') return;
  int from = column, to = column;
  while (from > 0 && cells[from - 1] != ' ') --from;
  while (to < kScreenColumns - 1 && cells[to + 1] != ' ') ++to;
  selection.cells = {true, from, line, to, line};
}

void ClearSelection(Selection& selection) {
  selection.cells.shown = false;
  selection.dragging = false;
}

std::string SelectedText(const Selection& selection, const ConsoleScreen& screen) {
  std::string text;
  const CellRange& cells = selection.cells;
  if (!cells.shown) return text;
  int from = cells.fromLine * kScreenColumns + cells.fromColumn;
  int to = cells.toLine * kScreenColumns + cells.toColumn;
  if (from > to) std::swap(from, to);
  for (int line = from / kScreenColumns; line <= to / kScreenColumns; ++line) {
    int first = line == from / kScreenColumns ? from % kScreenColumns : 0;
    int last = line == to / kScreenColumns ? to % kScreenColumns : kScreenColumns - 1;
    while (last >= first && screen.cells[line][last] == ' ') --last;
    // A blank line between others still adds its line feed, though last has dropped below first.
    if (line != from / kScreenColumns) text += '\n';
    for (int column = first; column <= last; ++column) AppendGlyph(text, screen.cells[line][column]);
  }
  return text;
}
