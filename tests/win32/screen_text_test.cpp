// The Windows console window's screen as a screen reader reads it: the rows
// as one text with the caret, and the units a reader moves by.
#include "console/platform/win32/screen_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The screen is cleared before the first character, then takes the string a byte at a time, so a
// lone "\r" starts a new row and "\b" takes back a cell. The cast hands bytes from 128 up on as
// positive values even where char is signed.
ConsoleScreen ScreenOf(const std::string& written) {
  ConsoleScreen screen;
  ScreenClear(screen);
  for (char c : written) ScreenPutChar(screen, static_cast<std::uint8_t>(c));
  return screen;
}

TEST(ScreenText, RowsAsTextWithTheCaretAtTheCursor) {
  struct Case {
    const char* name;
    std::string written;
    std::string text;
    std::size_t caret;
  };
  const std::string prompt = "Please enter the x square term of the quadratic equation  ";
  // Rows are joined by CR LF, and the caret is an index into that text, so the two line-end
  // characters count: "ab\r" puts it at 2 + 2 = 4. Blanks above the cursor's row are dropped, but
  // those before the cursor on its own row must stay, or the caret would have no index to stand
  // at.
  const Case cases[] = {
      {"a blank screen", "", "", 0},
      {"a prompt's two blanks are kept: the caret is after them", prompt, prompt, prompt.size()},
      {"the echo follows the prompt", prompt + "12", prompt + "12", prompt.size() + 2},
      {"a new line: the caret on the empty row below", "ab\r", "ab\r\n", 4},
      {"trailing blanks of a row above the cursor go", "ab   \rcd", "ab\r\ncd", 6},
      {"an empty row between two rows stays", "ab\r\rcd", "ab\r\n\r\ncd", 8},
      {"a Backspace takes the cell back", "ab\b", "a", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenText read;
    ReadScreenText(ScreenOf(c.written), read);
    EXPECT_EQ(read.text, c.text);
    EXPECT_EQ(read.caret, c.caret);
  }
}

// The screen full: 25 rows, the first scrolled off, the caret on the last.
TEST(ScreenText, AScrolledScreenHoldsItsTwentyFiveRows) {
  std::string written;
  for (int line = 1; line <= 26; ++line) written += "line " + std::to_string(line) + "\r";
  ScreenText read;
  ReadScreenText(ScreenOf(written), read);
  EXPECT_EQ(read.lineCount, kScreenLines);
  EXPECT_EQ(read.text.substr(0, 8), "line 3\r\n");
  EXPECT_EQ(read.text.substr(read.text.size() - 9), "line 26\r\n");
  EXPECT_EQ(read.caret, read.text.size());
  int line = -1, column = -1;
  CellOfIndex(read, read.caret, line, column);
  EXPECT_EQ(line, 24);
  EXPECT_EQ(column, 0);
}

TEST(ScreenText, CellsAndIndicesMapBothWays) {
  ScreenText read;
  // Row 0 takes indices 0 to 3 with its CR LF, and row 1 begins at 4. Column 40 of row 0 therefore
  // gives 2, before the CR, and column 79 of row 1 gives 8, the text's end.
  ReadScreenText(ScreenOf("ab\rcdef"), read);  // "ab\r\ncdef"
  struct Case {
    int line, column;
    std::size_t index;
  };
  // A cell beyond a row's text is at the row's end; rows below the text at its last row.
  for (const Case& c : {Case{0, 0, 0}, Case{0, 2, 2}, Case{0, 40, 2}, Case{1, 3, 7}, Case{1, 79, 8},
                        Case{20, 0, 4}}) {
    SCOPED_TRACE(std::to_string(c.line) + "," + std::to_string(c.column));
    EXPECT_EQ(IndexOfCell(read, c.line, c.column), c.index);
  }
  int line = -1, column = -1;
  CellOfIndex(read, 3, line, column);  // the LF of the CR LF: the end of row 0
  EXPECT_EQ(line, 0);
  EXPECT_EQ(column, 2);
  CellOfIndex(read, 5, line, column);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 1);
}

// The boundaries of each unit in a small text, every index checked.
TEST(ScreenText, UnitBoundaries) {
  // A word takes the blanks and the CR LF after it: "ab" runs from 0 to 4 and "cd" from 4 to 8.
  // The blanks that open the second row are a unit of their own, 8 to 10. Index 7, between CR and
  // LF, is no boundary for any step.
  const std::string text = "ab  cd\r\n  ef";
  struct Case {
    TextStep step;
    const char* name;
    std::vector<std::size_t> boundaries;
  };
  const Case cases[] = {
      {TextStep::character, "characters: a CR LF is one", {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12}},
      {TextStep::word, "words: each row begins one", {0, 4, 8, 10, 12}},
      {TextStep::line, "lines", {0, 8, 12}},
      {TextStep::document, "the document", {0, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::size_t> found;
    // The loop runs to text.size() itself, since the text's end is a boundary for every step.
    for (std::size_t at = 0; at <= text.size(); ++at) {
      if (IsUnitBoundary(text, at, c.step)) found.push_back(at);
    }
    EXPECT_EQ(found, c.boundaries);
  }
}

TEST(ScreenText, EnclosingUnit) {
  const std::string text = "ab  cd\r\n  ef";
  struct Case {
    const char* name;
    TextSpan span;
    TextStep step;
    TextSpan unit;
  };
  // At index 12 no line begins, so the unit is the one that ends there, 8 to 12.
  const Case cases[] = {
      {"the word around a place inside it", {5, 5}, TextStep::word, {4, 8}},
      {"the line around a span across its words", {1, 5}, TextStep::line, {0, 8}},
      {"the text's end: its last line", {12, 12}, TextStep::line, {8, 12}},
      {"a CR LF as one character", {6, 6}, TextStep::character, {6, 8}},
      {"the document", {9, 10}, TextStep::document, {0, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextSpan unit = EnclosingUnit(text, c.span, c.step);
    EXPECT_EQ(unit.start, c.unit.start);
    EXPECT_EQ(unit.end, c.unit.end);
  }
}

TEST(ScreenText, MovingSpansAndTheirEnds) {
  const std::string text = "one two\r\nthree";  // lines at 0 and 9; words at 0, 4, 9
  struct Case {
    const char* name;
    TextSpan span;
    TextStep step;
    int count;
    bool endOnly;  // MoveSpanEnd of the end, not MoveSpan
    int moved;
    TextSpan after;
  };
  // A caret, start equal to end, stays a caret. A wider span first grows to its whole unit and
  // then moves: {5, 6} becomes the word {4, 9}, and one word back is {0, 4}. It grows even when it
  // cannot move, so {10, 12} ends as {9, 14} with 0 moved. The moved count has the sign of the
  // direction and tells the steps really made.
  const Case cases[] = {
      {"a caret moves by words", {1, 1}, TextStep::word, 2, false, 2, {9, 9}},
      {"a caret stops at the text's end", {10, 10}, TextStep::line, 3, false, 1, {14, 14}},
      {"a caret moves back to the start", {5, 5}, TextStep::word, -5, false, -2, {0, 0}},
      {"a span becomes the next whole line", {1, 3}, TextStep::line, 1, false, 1, {9, 14}},
      {"a span on the last line cannot move past it", {10, 12}, TextStep::line, 1, false, 0, {9, 14}},
      {"a span moves back a word from inside one", {5, 6}, TextStep::word, -1, false, -1, {0, 4}},
      {"an end moved by a word", {0, 0}, TextStep::word, 1, true, 1, {0, 4}},
      {"an end moved back past the start takes it along", {4, 6}, TextStep::character, -3, true, -3, {3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both functions change the span in place, so each case works on a copy.
    TextSpan span = c.span;
    int moved = c.endOnly ? MoveSpanEnd(text, span, true, c.step, c.count) : MoveSpan(text, span, c.step, c.count);
    EXPECT_EQ(moved, c.moved);
    EXPECT_EQ(span.start, c.after.start);
    EXPECT_EQ(span.end, c.after.end);
  }
}

TEST(ScreenText, FindingTextWithinASpan) {
  const std::string text = "The roots are 2 and 2";
  TextSpan where{};
  ASSERT_TRUE(FindInSpan(text, {0, text.size()}, "2", false, false, where));
  EXPECT_EQ(where.start, 14u);
  // The first flag searches from the end, finding the "2" at 20 instead of 14; the second ignores
  // case.
  ASSERT_TRUE(FindInSpan(text, {0, text.size()}, "2", true, false, where));
  EXPECT_EQ(where.start, 20u);
  EXPECT_FALSE(FindInSpan(text, {0, text.size()}, "the", false, false, where));
  ASSERT_TRUE(FindInSpan(text, {0, text.size()}, "the", false, true, where));
  EXPECT_EQ(where.start, 0u);
  // A span's end is exclusive: the "2" at index 14 lies just outside {0, 14}.
  EXPECT_FALSE(FindInSpan(text, {0, 14}, "2", false, false, where)) << "found beyond the span";
  EXPECT_FALSE(FindInSpan(text, {0, text.size()}, "", false, false, where));
}

}  // namespace
