#include "console/platform/terminal/rows.h"

#include "console/platform/common/codepage.h"

namespace {

// The width at which the writer ends rows itself: the terminal's, where it
// is narrower than the screen and can be sent back up a row; otherwise the
// screen's own wrap is the only one.
int RowWidth(const TerminalRows& rows) {
  if (!rows.cursorMoves || rows.width <= 0 || rows.width >= kScreenColumns) return kScreenColumns;
  return rows.width;
}

void StartRow(TerminalRows& rows, std::string& out) {
  out += rows.lineEnd;
  rows.column = 0;
}

// A line end: a new row, and a new screen line with no rows ended yet.
void LineEnd(TerminalRows& rows, std::string& out) {
  StartRow(rows, out);
  rows.endedRows = 0;
}

}  // namespace

void RowsStart(TerminalRows& rows, int width, bool cursorMoves, const char* lineEnd) {
  rows = TerminalRows{};
  rows.width = width;
  rows.cursorMoves = cursorMoves;
  rows.lineEnd = lineEnd;
}

void RowsResize(TerminalRows& rows, int width) { rows.width = width; }

void RowsLineEnded(TerminalRows& rows) {
  rows.column = 0;
  rows.endedRows = 0;
}

void RowsApply(TerminalRows& rows, ScreenEffect effect, std::uint8_t code, std::string& out) {
  switch (effect) {
    case ScreenEffect::stored:
      AppendGlyph(out, code);
      if (++rows.column >= RowWidth(rows) && rows.endedRows < kScreenColumns) {
        rows.endedWidths[rows.endedRows++] = rows.column;
        StartRow(rows, out);
      }
      break;
    case ScreenEffect::storedWrapped:
      AppendGlyph(out, code);
      LineEnd(rows, out);
      break;
    case ScreenEffect::newLine:
      LineEnd(rows, out);
      break;
    case ScreenEffect::backSpace:
      if (rows.column > 0) {
        out += "\b \b";
        --rows.column;
      } else if (rows.endedRows > 0) {
        // Up a row, to its last cell, which is blanked; the cursor stays on it.
        int width = rows.endedWidths[--rows.endedRows];
        out += "\x1b[A\x1b[" + std::to_string(width) + "G\x1b[K";
        rows.column = width - 1;
      }
      break;
    case ScreenEffect::beep:  // the alert is the platform's beep, never text
    case ScreenEffect::ignored:
      break;
  }
}

void RowsRedrawLine(TerminalRows& rows, const ConsoleScreen& screen, std::string& out) {
  RowsLineEnded(rows);
  for (int c = 0; c < screen.column; ++c) {
    RowsApply(rows, ScreenEffect::stored, screen.cells[screen.line][c], out);
  }
}

void RowsRedrawAfterResize(TerminalRows& rows, const ConsoleScreen& screen, int width, bool rewraps,
                           std::string& out) {
  int before = RowWidth(rows);
  rows.width = width;
  if (!rows.cursorMoves || RowWidth(rows) == before || screen.column == 0) return;
  // The rows above the cursor that hold the line's start: the rows ended
  // before, each cut again at the new width where the terminal rewraps,
  // and the parts of the cursor's own row before its last.
  auto rowsFor = [&](int length) { return rewraps && length > width ? (length + width - 1) / width : 1; };
  int up = 0;
  for (int i = 0; i < rows.endedRows; ++i) up += rowsFor(rows.endedWidths[i]);
  if (rows.column > 0) up += rowsFor(rows.column) - 1;
  out += '\r';
  if (up > 0) out += "\x1b[" + std::to_string(up) + "A";
  out += "\x1b[J";
  RowsRedrawLine(rows, screen, out);
}
