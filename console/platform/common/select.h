// Selecting the screen's text with the mouse, as text windows do: a drag
// marks the cells from where the button went down to where the pointer is,
// in reading order; a double click marks the word under the pointer. No
// I/O: the window keeps one and draws and copies what it marks.
#pragma once

#include <string>

#include "console/platform/common/screen.h"

// Screen cells shown inverted, from one cell to another in reading order.
struct CellRange {
  bool shown;      // a range is marked
  int fromColumn;  // the cell where the range began
  int fromLine;
  int toColumn;    // the cell where it ends, included; it may come before the first
  int toLine;
};

// True when the cell at column, line lies in range.
bool InRange(const CellRange& range, int column, int line);

struct Selection {
  CellRange cells;  // the marked cells; shown once the pointer has left the first cell
  bool dragging;    // the left button is down and the drag goes on
};

// The button went down on a cell: any marked cells are let go.
void StartSelection(Selection& selection, int column, int line);

// The pointer moved to a cell during a drag. True when the marked cells
// changed.
bool SelectTo(Selection& selection, int column, int line);

// The button went up. True when the drag marked cells.
bool EndSelection(Selection& selection);

// Marks the word, the run of cells that are not blank, at a cell; marks
// nothing on a blank.
void SelectWord(Selection& selection, const ConsoleScreen& screen, int column, int line);

void ClearSelection(Selection& selection);

// The marked cells' text as UTF-8: each screen line's part without the
// blanks at its end, the lines joined by line feeds.
std::string SelectedText(const Selection& selection, const ConsoleScreen& screen);
