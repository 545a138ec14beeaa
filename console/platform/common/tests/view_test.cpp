// The view over the 80 x 25 screen: its size when the window is resized, the
// cursor's cell kept in sight, and the navigation keys.
#include "console/platform/common/view.h"

#include <gtest/gtest.h>

#include <string>

#include "console/platform/common/screen.h"

namespace {

// Names all four fields, each set apart by words or signs, so that two views give the same text
// only when they are equal. It serves both the comparison and the failure messages.
std::string Text(const ConsoleView& v) {
  return "left " + std::to_string(v.left) + " top " + std::to_string(v.top) + " size " +
         std::to_string(v.columns) + "x" + std::to_string(v.lines);
}

bool Same(const ConsoleView& a, const ConsoleView& b) { return Text(a) == Text(b); }

TEST(View, ResizeKeepsThePlaceWhileItFitsAndStaysInsideTheScreen) {
  struct Case {
    const char* name;
    ConsoleView before;
    int columns, lines;
    ConsoleView after;
    bool changed;
  };
  const Case cases[] = {
      {"the whole screen made smaller", {0, 0, 80, 25}, 40, 10, {0, 0, 40, 10}, true},
      {"a scrolled view made smaller", {10, 5, 50, 15}, 30, 8, {10, 5, 30, 8}, true},
      {"grown at the bottom-right corner", {40, 15, 40, 10}, 60, 20, {20, 5, 60, 20}, true},
      {"grown to the whole screen", {40, 15, 40, 10}, 80, 25, {0, 0, 80, 25}, true},
      {"room beyond the screen", {0, 0, 80, 25}, 200, 90, {0, 0, 80, 25}, false},
      {"room for less than one cell", {79, 24, 1, 1}, 0, -3, {79, 24, 1, 1}, false},
      {"same size", {3, 4, 20, 5}, 20, 5, {3, 4, 20, 5}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleView view = c.before;
    EXPECT_EQ(ViewResize(view, c.columns, c.lines), c.changed);
    EXPECT_TRUE(Same(view, c.after)) << Text(view);
  }
}

TEST(View, ShowCellMovesAsLittleAsNeeded) {
  struct Case {
    const char* name;
    ConsoleView before;
    int column, line;
    ConsoleView after;
  };
  const Case cases[] = {
      {"in sight already", {10, 5, 20, 10}, 15, 8, {10, 5, 20, 10}},
      {"on the view's last column", {10, 5, 20, 10}, 29, 14, {10, 5, 20, 10}},
      {"one column right of the view", {10, 5, 20, 10}, 30, 8, {11, 5, 20, 10}},
      {"far right: the cell on the right edge", {0, 0, 20, 10}, 79, 0, {60, 0, 20, 10}},
      {"left of the view: the cell on the left edge", {30, 0, 20, 10}, 3, 2, {3, 0, 20, 10}},
      {"below the view: the cell on the bottom line", {0, 0, 80, 10}, 0, 24, {0, 15, 80, 10}},
      {"above the view: the cell on the top line", {0, 15, 80, 10}, 0, 2, {0, 2, 80, 10}},
      {"both ways at once", {0, 0, 10, 5}, 58, 24, {49, 20, 10, 5}},
      {"a one-cell window follows the cell", {0, 0, 1, 1}, 41, 7, {41, 7, 1, 1}},
      {"the whole screen never moves", {0, 0, 80, 25}, 79, 24, {0, 0, 80, 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleView view = c.before;
    // The expected result follows from the two views, so a case cannot state a move that its own
    // numbers deny.
    EXPECT_EQ(ViewShowCell(view, c.column, c.line), !Same(c.before, c.after));
    EXPECT_TRUE(Same(view, c.after)) << Text(view);
    EXPECT_TRUE(ViewShowsCell(view, c.column, c.line));
  }
}

// Every cell, from views of several sizes and places: afterwards the cell is
// in sight and the view inside the screen; a view that showed the cell did
// not move; a view that moved has the cell on the edge it moved towards.
TEST(View, ShowCellBringsEveryCellIntoSightFromAnywhere) {
  // From a single cell to the whole screen, which has only the origin 0, 0.
  const int sizes[][2] = {{1, 1}, {7, 3}, {40, 12}, {79, 24}, {80, 25}};
  for (const auto& size : sizes) {
    // The bounds leave only origins that keep the whole view on the screen, as ViewShowCell is
    // given them in use. Steps of 9 and 4 take a sample of them to keep the number of rounds down.
    for (int left = 0; left <= kScreenColumns - size[0]; left += 9) {
      for (int top = 0; top <= kScreenLines - size[1]; top += 4) {
        for (int line = 0; line < kScreenLines; ++line) {
          for (int column = 0; column < kScreenColumns; ++column) {
            const ConsoleView before = {left, top, size[0], size[1]};
            ConsoleView view = before;
            bool moved = ViewShowCell(view, column, line);
            // The checks are ASSERTs, so the first failure ends the test instead of repeating
            // itself for thousands of cells.
            ASSERT_TRUE(ViewShowsCell(view, column, line))
                << Text(before) << " " << column << "," << line;
            ASSERT_GE(view.left, 0);
            ASSERT_GE(view.top, 0);
            ASSERT_LE(view.left + view.columns, kScreenColumns);
            ASSERT_LE(view.top + view.lines, kScreenLines);
            // The view must move exactly when the cell was out of sight before, which rules out
            // both a needless move and a missed one.
            ASSERT_EQ(moved, !ViewShowsCell(before, column, line));
            // A cell on the edge the view moved towards proves the move was the shortest: one
            // column less would leave it out of sight. Columns and lines are checked apart, since
            // a cell can be out of sight in one direction only.
            if (view.left > before.left) {
              ASSERT_EQ(column, view.left + view.columns - 1);
            } else if (view.left < before.left) {
              ASSERT_EQ(column, view.left);
            }
            if (view.top > before.top) {
              ASSERT_EQ(line, view.top + view.lines - 1);
            } else if (view.top < before.top) {
              ASSERT_EQ(line, view.top);
            }
          }
        }
      }
    }
  }
}

TEST(View, NavigationKeysMoveTheViewWithinTheScreen) {
  struct Case {
    const char* name;
    ConsoleView before;
    ViewKey key;
    ConsoleView after;
  };
  const ConsoleView middle = {20, 8, 30, 6};
  const Case cases[] = {
      {"Up", middle, ViewKey::lineUp, {20, 7, 30, 6}},
      {"Down", middle, ViewKey::lineDown, {20, 9, 30, 6}},
      {"Left", middle, ViewKey::columnLeft, {19, 8, 30, 6}},
      {"Right", middle, ViewKey::columnRight, {21, 8, 30, 6}},
      {"Page Up", middle, ViewKey::pageUp, {20, 2, 30, 6}},
      {"Page Down", middle, ViewKey::pageDown, {20, 14, 30, 6}},
      {"page left", middle, ViewKey::pageLeft, {0, 8, 30, 6}},
      {"page right", middle, ViewKey::pageRight, {50, 8, 30, 6}},
      {"Home", middle, ViewKey::home, {0, 8, 30, 6}},
      {"End", middle, ViewKey::end, {50, 8, 30, 6}},
      {"Ctrl+Home", middle, ViewKey::top, {20, 0, 30, 6}},
      {"Ctrl+End", middle, ViewKey::bottom, {20, 19, 30, 6}},
      {"Page Down stops at the last line", {0, 17, 30, 6}, ViewKey::pageDown, {0, 19, 30, 6}},
      {"page right stops at the last column", {45, 0, 30, 6}, ViewKey::pageRight, {50, 0, 30, 6}},
      {"Up at the top", {5, 0, 30, 6}, ViewKey::lineUp, {5, 0, 30, 6}},
      {"Left at column 0", {0, 3, 30, 6}, ViewKey::columnLeft, {0, 3, 30, 6}},
      {"Down at the bottom", {5, 19, 30, 6}, ViewKey::lineDown, {5, 19, 30, 6}},
      {"Right at the last column", {50, 3, 30, 6}, ViewKey::columnRight, {50, 3, 30, 6}},
      {"a whole-screen view has nowhere to go",
       WholeScreenView(),
       ViewKey::pageDown,
       {0, 0, 80, 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleView view = c.before;
    // A key pressed at the edge it points to must give false, as nothing moved.
    EXPECT_EQ(ViewScroll(view, c.key), !Same(c.before, c.after));
    EXPECT_TRUE(Same(view, c.after)) << Text(view);
  }
}

TEST(View, ShowsCellCountsWholeCellsOnly) {
  const ConsoleView view = {10, 5, 20, 10};
  EXPECT_TRUE(ViewShowsCell(view, 10, 5));
  EXPECT_TRUE(ViewShowsCell(view, 29, 14));
  EXPECT_FALSE(ViewShowsCell(view, 30, 14));  // the column cut by the right edge
  EXPECT_FALSE(ViewShowsCell(view, 29, 15));
  EXPECT_FALSE(ViewShowsCell(view, 9, 5));
  EXPECT_FALSE(ViewShowsCell(view, 10, 4));
}

}  // namespace
