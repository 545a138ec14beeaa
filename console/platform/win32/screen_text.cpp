/*
 * Turns the screen's cells into one string with CR LF between rows, then answers questions about
 * places in it. ReadScreenText fills a ScreenText, and the two cell functions convert between its
 * indexes and rows and columns through lineStart. The unit functions need only the text:
 * IsUnitBoundary holds the rules, the two boundary searches step until it agrees, and the span
 * functions are built on those searches. Nothing is kept between calls, so indexes and spans hold
 * only for the text they were taken from.
 */
#include "console/platform/win32/screen_text.h"

#include <algorithm>

void ReadScreenText(const ConsoleScreen& screen, ScreenText& read) {
  int lengths[kScreenLines];
  int lastShown = screen.line;
  for (int line = 0; line < kScreenLines; ++line) {
    int length = kScreenColumns;
    while (length > 0 && screen.cells[line][length - 1] == ' ') --length;
    // Blanks typed before the cursor stay, so the caret falls inside the text: a row "C>" with the
    // cursor at column 3 keeps 3 cells.
    if (line == screen.line) length = std::max(length, screen.column);
    lengths[line] = length;
    if (length > 0) lastShown = std::max(lastShown, line);
  }
  read.text.clear();
  read.lineCount = lastShown + 1;
  for (int line = 0; line < read.lineCount; ++line) {
    if (line > 0) read.text += "\r\n";
    read.lineStart[line] = read.text.size();
    read.text.append(reinterpret_cast<const char*>(screen.cells[line]),
                     static_cast<std::size_t>(lengths[line]));
  }
  // Rows past the text get its end as their start, so no entry is left over from an earlier read.
  for (int line = read.lineCount; line < kScreenLines; ++line) read.lineStart[line] = read.text.size();
  read.caret = read.lineStart[screen.line] + static_cast<std::size_t>(screen.column);
}

// The end of a row's text: where its CR LF begins, or the text's end.
static std::size_t LineEnd(const ScreenText& read, int line) {
  // The 2 is the CR LF before the next row: for "ab" over "c", row 1 starts at 4 and row 0 ends at
  // 2.
  return line + 1 < read.lineCount ? read.lineStart[line + 1] - 2 : read.text.size();
}

void CellOfIndex(const ScreenText& read, std::size_t at, int& line, int& column) {
  at = std::min(at, read.text.size());
  line = 0;
  while (line + 1 < read.lineCount && read.lineStart[line + 1] <= at) ++line;
  // An index on the LF is pulled back to the row's end: in "ab\r\nc", index 3 gives row 0, column
  // 2.
  column = static_cast<int>(std::min(at, LineEnd(read, line)) - read.lineStart[line]);
}

std::size_t IndexOfCell(const ScreenText& read, int line, int column) {
  line = std::clamp(line, 0, read.lineCount - 1);
  std::size_t at = read.lineStart[line] + static_cast<std::size_t>(std::max(column, 0));
  return std::min(at, LineEnd(read, line));
}

static bool IsBlank(char c) { return c == ' ' || c == '\r' || c == '\n'; }

bool IsUnitBoundary(std::string_view text, std::size_t at, TextStep step) {
  // Settling both ends here also keeps the reads of text[at - 1] and text[at] below in range.
  if (at == 0 || at >= text.size()) return true;
  bool lineStart = text[at - 1] == '\n';
  switch (step) {
    case TextStep::character: return !(text[at - 1] == '\r' && text[at] == '\n');
    // A row start counts even before a blank, so an empty or indented row begins a word of its
    // own.
    case TextStep::word: return lineStart || (IsBlank(text[at - 1]) && !IsBlank(text[at]));
    case TextStep::line: return lineStart;
    case TextStep::document: return false;
  }
  return false;
}

std::size_t NextBoundary(std::string_view text, std::size_t at, TextStep step) {
  if (at >= text.size()) return text.size();
  do {
    ++at;
  } while (!IsUnitBoundary(text, at, step));
  return at;
}

std::size_t PreviousBoundary(std::string_view text, std::size_t at, TextStep step) {
  at = std::min(at, text.size());
  if (at == 0) return 0;
  do {
    --at;
  } while (!IsUnitBoundary(text, at, step));
  return at;
}

// The start of the unit that holds at.
static std::size_t UnitStart(std::string_view text, std::size_t at, TextStep step) {
  at = std::min(at, text.size());
  return IsUnitBoundary(text, at, step) ? at : PreviousBoundary(text, at, step);
}

TextSpan EnclosingUnit(std::string_view text, TextSpan span, TextStep step) {
  std::size_t start = UnitStart(text, span.start, step);
  // The text's end is itself a boundary, so UnitStart stays there; one step back finds the last
  // unit. An empty text gives {0, 0}.
  if (start == text.size()) start = PreviousBoundary(text, start, step);
  return {start, NextBoundary(text, start, step)};
}

// Moves a place by count boundaries; gives how many it passed. With
// wholeUnit set, a place is only moved forward to a boundary that begins a
// unit, never to the text's end.
static int MovePlace(std::string_view text, std::size_t& at, TextStep step, int count,
                     bool wholeUnit) {
  int moved = 0;
  while (count > 0 && moved < count) {
    std::size_t next = NextBoundary(text, at, step);
    // At the text's end NextBoundary returns the same place, which ends the loop with fewer moves
    // than asked.
    if (next == at || (wholeUnit && next >= text.size())) break;
    at = next;
    ++moved;
  }
  while (count < 0 && moved > count) {
    if (at == 0) break;
    at = PreviousBoundary(text, at, step);
    --moved;
  }
  return moved;
}

int MoveSpan(std::string_view text, TextSpan& span, TextStep step, int count) {
  if (span.start == span.end) {
    std::size_t at = std::min(span.start, text.size());
    int moved = MovePlace(text, at, step, count, false);
    span = {at, at};
    return moved;
  }
  // For "ab cd" and the span {1, 2}, one word forward starts from 0, moves to 3 and gives {3, 5};
  // asking for two still moves one.
  std::size_t at = UnitStart(text, span.start, step);
  int moved = MovePlace(text, at, step, count, true);
  span = {at, NextBoundary(text, at, step)};
  return moved;
}

int MoveSpanEnd(std::string_view text, TextSpan& span, bool end, TextStep step, int count) {
  std::size_t at = std::min(end ? span.end : span.start, text.size());
  int moved = MovePlace(text, at, step, count, false);
  if (end) {
    span.end = at;
    // Keeps start <= end: moving the end of {2, 4} back three characters gives {1, 1}.
    span.start = std::min(span.start, at);
  } else {
    span.start = at;
    span.end = std::max(span.end, at);
  }
  return moved;
}

static char Folded(char c, bool ignoreCase) {
  return ignoreCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool FindInSpan(std::string_view text, TextSpan span, std::string_view found, bool backward,
                bool ignoreCase, TextSpan& where) {
  std::size_t end = std::min(span.end, text.size());
  std::size_t start = std::min(span.start, end);
  // This must come before the subtraction below, which would wrap round if found were longer than
  // the span.
  if (found.empty() || found.size() > end - start) return false;
  std::size_t last = end - found.size();
  auto matchesAt = [&](std::size_t at) {
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (Folded(text[at + i], ignoreCase) != Folded(found[i], ignoreCase)) return false;
    }
    return true;
  };
  for (std::size_t i = 0; i <= last - start; ++i) {
    std::size_t at = backward ? last - i : start + i;
    if (matchesAt(at)) {
      where = {at, at + found.size()};
      return true;
    }
  }
  return false;
}
