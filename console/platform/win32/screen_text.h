// The console's screen as a screen reader reads it: the rows as one text,
// the caret at the cursor, and the units (characters, words, lines) that a
// reader moves by. No I/O and no system header, so that it is tested where
// the tests run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/platform/common/screen.h"

// The rows as text: each row without its trailing blanks, but the cursor's
// row at least as far as the cursor; the rows below the last that shows
// anything (text or the cursor) are left out. Rows are joined by CR LF; each
// cell is one character code, so that an index into the text counts
// characters as the system's UTF-16 does (every glyph is one unit).
struct ScreenText {
  std::string text;                       // the rows, one 8-bit code per cell, joined by CR LF
  std::size_t lineStart[kScreenLines];    // where each row of the text begins
  int lineCount;                          // how many rows the text holds, 1..25
  std::size_t caret;                      // the cursor's cell, as an index into the text
};

void ReadScreenText(const ConsoleScreen& screen, ScreenText& read);

// The row and column of the cell at index at (a row's line end counts as
// the cell after its text), and back; a cell beyond a row's text is at the
// row's end.
void CellOfIndex(const ScreenText& read, std::size_t at, int& line, int& column);
std::size_t IndexOfCell(const ScreenText& read, int line, int column);

// What a reader moves by. A CR LF is one character; a word is a run of
// non-blanks with the blanks after it, and each row begins a word.
enum class TextStep { character, word, line, document };

// A piece of the text: start <= end, both within it.
struct TextSpan {
  std::size_t start;
  std::size_t end;
};

// Where a unit begins: the text's two ends are boundaries of every unit.
bool IsUnitBoundary(std::string_view text, std::size_t at, TextStep step);
// The first boundary after at (the text's end when there is none), and the
// last one before it (0 when there is none).
std::size_t NextBoundary(std::string_view text, std::size_t at, TextStep step);
std::size_t PreviousBoundary(std::string_view text, std::size_t at, TextStep step);

// The whole unit that holds the span's start; at the text's end, the last
// unit.
TextSpan EnclosingUnit(std::string_view text, TextSpan span, TextStep step);

// Moves the span by count units (backward when negative) and gives how many
// it moved. An empty span moves its one place from boundary to boundary; any
// other first goes back to the start of its unit, then moves, and then
// spans the one unit there.
int MoveSpan(std::string_view text, TextSpan& span, TextStep step, int count);

// Moves one end of the span by count units; an end that passes the other
// takes the other with it.
int MoveSpanEnd(std::string_view text, TextSpan& span, bool end, TextStep step, int count);

// The first (or, backward, the last) place within the span where found is,
// ignoring the case of ASCII letters if asked; false when it is not there.
bool FindInSpan(std::string_view text, TextSpan span, std::string_view found, bool backward,
                bool ignoreCase, TextSpan& where);
