// The view: which part of the 80 x 25 screen a console window shows when it
// is smaller than the screen. It is counted in whole cells; the window draws
// a partly visible cell at its right or bottom edge too, but only whole cells
// count as in sight. No I/O: the window keeps one and draws what it covers.
#pragma once

// The window's look onto the screen.
struct ConsoleView {
  int left;     // screen column at the window's left edge, 0..80 - columns
  int top;      // screen line at the window's top edge, 0..25 - lines
  int columns;  // whole columns the window has room for, 1..80
  int lines;    // whole lines the window has room for, 1..25
};

// The navigation keys. They move the view only: never the cursor, never the
// typed line.
enum class ViewKey {
  lineUp,       // Up: one line towards the top
  lineDown,     // Down: one line towards the bottom
  columnLeft,   // Left: one column towards column 0
  columnRight,  // Right: one column towards column 79
  pageUp,       // Page Up: one view height up
  pageDown,     // Page Down: one view height down
  pageLeft,     // Ctrl+Page Up, Ctrl+Left: one view width left
  pageRight,    // Ctrl+Page Down, Ctrl+Right: one view width right
  home,         // Home: to column 0
  end,          // End: to the last column
  top,          // Ctrl+Home: to line 0
  bottom,       // Ctrl+End: to the last line
};

// A view of the whole screen, as a window of the screen's size has.
ConsoleView WholeScreenView();

// A window with room for columns x lines whole cells. A window too small for
// one cell still counts as one; room beyond the screen is blank and shows
// the whole screen. The view keeps its place as far as it still fits. True
// when the view changed.
bool ViewResize(ConsoleView& view, int columns, int lines);

// Moves the view as little as needed to bring the cell at column, line into
// sight. True when it moved.
bool ViewShowCell(ConsoleView& view, int column, int line);

// Moves the view by one navigation key, never past the screen's edges. True
// when it moved.
bool ViewScroll(ConsoleView& view, ViewKey key);

// The cell at column, line is wholly inside the window.
bool ViewShowsCell(const ConsoleView& view, int column, int line);
