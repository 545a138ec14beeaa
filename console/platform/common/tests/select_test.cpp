// Selecting the screen's text with the mouse: which cells a drag or a double
// click marks, and the text they give.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/platform/common/select.h"

namespace {

// Lays the strings over a cleared screen, one per line from column 0; the rest of each line stays
// as ScreenClear left it. The copy checks no length, so a string may have at most 80 characters
// and the list at most 25.
ConsoleScreen ScreenOf(const std::vector<std::string>& lines) {
  ConsoleScreen screen;
  ScreenClear(screen);
  for (std::size_t line = 0; line < lines.size(); ++line) {
    std::memcpy(screen.cells[line], lines[line].data(), lines[line].size());
  }
  return screen;
}

const ConsoleScreen kDrill = ScreenOf({"    24", "X   48", "_________", "1152", "You are correct!"});

struct Cell {
  int column;
  int line;
};

TEST(Selection, ADragGivesTheCellsInReadingOrderWithoutTrailingBlanks) {
  struct Drag {
    const char* name;
    Cell from;
    Cell to;
    std::string text;
  };
  const Drag cases[] = {
      {"within a line", {4, 1}, {5, 1}, "48"},
      {"over two lines", {0, 0}, {5, 1}, "    24\nX   48"},
      {"backwards", {5, 1}, {0, 0}, "    24\nX   48"},
      {"past the text's end", {0, 3}, {79, 4}, "1152\nYou are correct!"},
      {"blank lines between", {2, 3}, {79, 6}, "52\nYou are correct!\n\n"},
      {"blanks only", {20, 0}, {30, 0}, ""},
  };
  for (const Drag& c : cases) {
    SCOPED_TRACE(c.name);
    Selection selection = {};
    StartSelection(selection, c.from.column, c.from.line);
    // No drag here ends on the cell it began on, so each one marks something, even where the text
    // it gives is empty.
    EXPECT_TRUE(SelectTo(selection, c.to.column, c.to.line));
    EXPECT_TRUE(EndSelection(selection));
    EXPECT_EQ(SelectedText(selection, kDrill), c.text);
    EXPECT_TRUE(InRange(selection.cells, c.from.column, c.from.line));
    EXPECT_TRUE(InRange(selection.cells, c.to.column, c.to.line));
  }
}

TEST(Selection, AClickWithoutADragMarksNothingAndLetsTheOldSelectionGo) {
  Selection selection = {};
  StartSelection(selection, 0, 0);
  SelectTo(selection, 5, 1);
  EndSelection(selection);
  StartSelection(selection, 3, 3);
  EXPECT_FALSE(SelectTo(selection, 3, 3));  // still the first cell
  EXPECT_FALSE(EndSelection(selection));
  // Cell 0, 0 lay in the first drag's range, so this fails if the old marking outlives the click.
  EXPECT_FALSE(InRange(selection.cells, 0, 0));
  EXPECT_EQ(SelectedText(selection, kDrill), "");
  // The pointer moving with no button down marks nothing.
  EXPECT_FALSE(SelectTo(selection, 6, 4));
}

TEST(Selection, ADoubleClickMarksTheWordUnderThePointer) {
  struct Click {
    const char* name;
    Cell at;
    bool marked;
    std::string text;
  };
  // The word reaches out from the pointer both ways up to a blank: column 5 of the sentence is the
  // "r" of "are", in columns 4..6. Punctuation belongs to the word, as in "correct!".
  const Click cases[] = {
      {"a number's last digit", {5, 0}, true, "24"},
      {"a word in a sentence", {5, 4}, true, "are"},
      {"the sentence's end", {15, 4}, true, "correct!"},
      {"a letter alone at the line's start", {0, 1}, true, "X"},
      {"a blank", {2, 1}, false, ""},
  };
  for (const Click& c : cases) {
    SCOPED_TRACE(c.name);
    Selection selection = {};
    SelectWord(selection, kDrill, c.at.column, c.at.line);
    EXPECT_EQ(selection.cells.shown, c.marked);
    EXPECT_EQ(SelectedText(selection, kDrill), c.text);
  }
}

TEST(Selection, CodesAboveAsciiAreCopiedAsTheirCharacters) {
  // The literal is split before the 5, which would otherwise be read as one more hex digit of
  // \x80.
  const ConsoleScreen screen = ScreenOf({"caf\xe9 \x80" "5"});  // é, then the euro sign
  Selection selection = {};
  SelectWord(selection, screen, 0, 0);
  EXPECT_EQ(SelectedText(selection, screen), "caf\xc3\xa9");
  // The same selection is used again without a reset: the second word must replace the first.
  SelectWord(selection, screen, 5, 0);
  EXPECT_EQ(SelectedText(selection, screen), "\xe2\x82\xac" "5");
}

}  // namespace
