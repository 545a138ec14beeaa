// The terminal's own rows under the console's screen lines. The screen
// wraps its lines at 80 columns; a terminal narrower than that would wrap
// them again by itself, and its Backspace never goes back to the row above.
// So where the terminal is narrower, the writer ends each full row itself
// with a line end (the terminal never sits in its pending-wrap state), and a
// Backspace at the start of a row it ended goes up to the last cell of the
// row above and blanks it. What the terminal shows is then always what the
// screen holds. No I/O: the writer appends the bytes to send.
#pragma once

#include <cstdint>
#include <string>

#include "console/platform/common/screen.h"

struct TerminalRows {
  int width;         // the terminal's columns; 0 when unknown
  bool cursorMoves;  // the terminal takes cursor sequences (it is not a dumb one)
  const char* lineEnd;  // what starts a new row: CR LF, or LF where the terminal adds the CR
  int column;           // the terminal cursor's column on its row
  int endedRows;        // rows of the current screen line that the writer ended itself
  int endedWidths[kScreenColumns];  // the width each of those rows had when it was ended
};

// A writer at the start of a row, for a terminal of width columns (0 when
// unknown), which takes cursor sequences when cursorMoves is set.
void RowsStart(TerminalRows& rows, int width, bool cursorMoves, const char* lineEnd);

// The terminal's width changed; rows already ended keep the width they had.
void RowsResize(TerminalRows& rows, int width);

// Appends what mirrors one effect of the screen's character rules on the
// terminal; code is the character that had the effect.
void RowsApply(TerminalRows& rows, ScreenEffect effect, std::uint8_t code, std::string& out);

// Something else (the error report) ended the row: the cursor is at the
// start of a new one.
void RowsLineEnded(TerminalRows& rows);

// The terminal's width changed to width. Where that changes where rows end
// and the cursor line holds something, the line is drawn again from its
// first row at the new width, as line editors do: up to that row, the rest
// of the screen blanked, the line written out. rewraps tells whether the
// terminal cut its rows again at the new width (most do; xterm keeps them
// as they were).
void RowsRedrawAfterResize(TerminalRows& rows, const ConsoleScreen& screen, int width, bool rewraps,
                           std::string& out);

// Appends the cursor line's characters up to the cursor, from the start of
// a fresh row: the line shown again after the program was suspended.
void RowsRedrawLine(TerminalRows& rows, const ConsoleScreen& screen, std::string& out);
