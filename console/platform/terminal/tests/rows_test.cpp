// The terminal writer's rows against a terminal that wraps at its own width:
// whatever is typed and taken back, the terminal shows what the screen holds.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/platform/common/screen.h"
#include "console/platform/terminal/rows.h"
#include "tests/support/vt.h"

namespace {

// The console's screen, the writer, and the terminal it writes to, fed one
// character at a time.
struct Mirror {
  ConsoleScreen screen;
  TerminalRows rows;
  VtScreen terminal;
  std::vector<int> lineStarts;  // the terminal row on which each screen line starts
  std::string sent;             // every byte the writer sent

  // The terminal is tall enough for the 25 screen lines on its rows.
  Mirror(int width, bool cursorMoves)
      : terminal(MakeVtScreen(width, kScreenLines * ((kScreenColumns + width - 1) / width) + 2)) {
    ScreenClear(screen);
    RowsStart(rows, width, cursorMoves, "\r\n");
    lineStarts.push_back(0);
  }

  void Put(std::uint8_t code) {
    ScreenEffect effect = ScreenPutChar(screen, code);
    std::string out;
    RowsApply(rows, effect, code, out);
    sent += out;
    VtFeed(terminal, out);
    if (effect == ScreenEffect::newLine || effect == ScreenEffect::storedWrapped) {
      lineStarts.push_back(terminal.row);
    }
  }

  void Put(const std::string& text) {
    for (char c : text) Put(static_cast<std::uint8_t>(c));
  }

  // Screen line i as the terminal shows it: the rows it spans, end to end.
  std::string Shown(std::size_t i) const {
    int last = i + 1 < lineStarts.size() ? lineStarts[i + 1] : terminal.row + 1;
    std::string text;
    for (int r = lineStarts[i]; r < last; ++r) {
      for (const std::string& cell : terminal.cells[static_cast<std::size_t>(r)]) text += cell;
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  std::string Held(std::size_t i) const {
    std::string text(reinterpret_cast<const char*>(screen.cells[i]), kScreenColumns);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
};

TEST(TerminalRows, WhatTheTerminalShowsIsWhatTheScreenHolds) {
  std::mt19937 random(2026);
  for (int width : {1, 7, 20, 39, 40, 41, 59, 60, 79, 80, 81, 200}) {
    for (int run = 0; run < 200; ++run) {
      SCOPED_TRACE("width " + std::to_string(width) + ", run " + std::to_string(run));
      Mirror m(width, true);
      // A prompt of any length, then typing with Backspaces and a few Enters,
      // within the screen's 25 lines so that none scrolls off.
      m.Put(std::string(random() % 100, 'p'));
      for (int key = 0; key < 300 && m.screen.line < kScreenLines - 2; ++key) {
        unsigned roll = random() % 100;
        m.Put(roll < 35 ? '\b' : roll < 37 ? '\r' : static_cast<char>('a' + roll % 26));
      }
      for (std::size_t i = 0; i <= static_cast<std::size_t>(m.screen.line); ++i) {
        ASSERT_EQ(m.Shown(i), m.Held(i)) << "screen line " << i;
      }
      // The terminal's cursor is where the screen's is.
      int rowsIntoLine = m.terminal.row - m.lineStarts.back();
      int terminalColumn = m.terminal.wrapPending ? m.terminal.column + 1 : m.terminal.column;
      int rowWidth = width < kScreenColumns ? width : kScreenColumns;
      ASSERT_EQ(rowsIntoLine * rowWidth + terminalColumn, m.screen.column);
      ASSERT_FALSE(m.terminal.wrapPending && width < kScreenColumns);
    }
  }
}

struct RowCase {
  const char* name;
  int width;
  std::string typed;  // after a prompt of 58 characters
  std::string sent;   // what the writer sends for the typing
};

TEST(TerminalRows, BackspaceOverARowEndGoesUpARow) {
  const RowCase cases[] = {
      {"60 columns: the row is ended after its last column", 60, "15\b7\r",
       "15\r\n\x1b[A\x1b[60G\x1b[K7\r\n\r\n"},
      {"80 columns: only the screen's own wrap", 80, "15\b7\r", "15\b \b7\r\n"},
      {"at the screen's wrap the cursor does not go back", 80, std::string(22, 'x') + "\b",
       std::string(22, 'x') + "\r\n"},
      {"a row end that a resize left wider", 40, "123" + std::string(22, '\b'), ""},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    Mirror m(c.width, true);
    m.Put(std::string(58, 'p'));
    std::size_t before = m.sent.size();
    if (c.sent.empty()) {
      // Rows ended at 40 columns keep that width when the terminal grows.
      RowsResize(m.rows, 100);
      m.Put(c.typed);
      EXPECT_NE(m.sent.find("\x1b[40G"), std::string::npos) << m.sent;
      continue;
    }
    m.Put(c.typed);
    EXPECT_EQ(m.sent.substr(before), c.sent);
  }
}

// A terminal that does not tell its width gets the screen's wrap alone,
// and a line end starts a line whose first Backspace has no row to go up to.
TEST(TerminalRows, AnUnknownWidthAndALineEndEndNoRows) {
  ConsoleScreen screen;
  ScreenClear(screen);
  TerminalRows unknown;
  RowsStart(unknown, 0, true, "\r\n");
  std::string sent;
  for (int i = 0; i < 85; ++i) RowsApply(unknown, ScreenPutChar(screen, 'u'), 'u', sent);
  EXPECT_EQ(sent, std::string(80, 'u') + "\r\n" + std::string(5, 'u'));

  Mirror m(20, true);
  m.Put(std::string(25, 'a') + "\r" + "\b");
  EXPECT_EQ(m.sent, std::string(20, 'a') + "\r\n" + std::string(5, 'a') + "\r\n");
  EXPECT_EQ(m.rows.endedRows, 0);
}

TEST(TerminalRows, ADumbTerminalGetsNoSequenceAndOnlyTheScreensWraps) {
  Mirror m(40, false);
  m.Put(std::string(45, 'a') + std::string(8, '\b') + "\r" + std::string(85, 'b'));
  EXPECT_EQ(m.sent.find('\x1b'), std::string::npos);
  std::string backspaces;
  for (int i = 0; i < 8; ++i) backspaces += "\b \b";
  EXPECT_EQ(m.sent, std::string(45, 'a') + backspaces + "\r\n" + std::string(80, 'b') + "\r\n" +
                        std::string(5, 'b'));
}

TEST(TerminalRows, TheLineShownAgainAfterASuspension) {
  Mirror m(40, true);
  m.Put("first line\r" + std::string(50, 'q'));
  std::string out;
  RowsRedrawLine(m.rows, m.screen, out);
  EXPECT_EQ(out, std::string(40, 'q') + "\r\n" + std::string(10, 'q'));
  EXPECT_EQ(m.rows.column, 10);
  EXPECT_EQ(m.rows.endedRows, 1);
}


// A resize that leaves every row where it ends draws nothing: the height
// alone, or widths at which the screen's own wrap is the only one, or a
// terminal that takes no cursor sequence.
TEST(TerminalRows, AResizeThatKeepsTheRowsDrawsNothing) {
  struct KeptCase {
    const char* name;
    int from, to;
    bool cursorMoves;
  };
  const KeptCase cases[] = {
      {"the height only, at 80 columns", 80, 80, true},
      {"the height only, narrower than the screen", 60, 60, true},
      {"from 100 to 120 columns", 100, 120, true},
      {"from 80 to 100 columns", 80, 100, true},
      {"from 120 to 80 columns", 120, 80, true},
      {"a dumb terminal narrowed", 80, 40, false},
  };
  for (const KeptCase& c : cases) {
    for (bool rewraps : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (rewraps ? ", rewrapping" : ", keeping its rows"));
      Mirror m(c.from, c.cursorMoves);
      m.Put(std::string(58, 'p') + "12345");
      std::string out;
      RowsRedrawAfterResize(m.rows, m.screen, c.to, rewraps, out);
      EXPECT_EQ(out, "");
      EXPECT_EQ(m.rows.width, c.to);
    }
  }
}

// The terminal as it stands after a resize to width. Every row on it is a
// line of its own, since the writer ends each row itself. A terminal that
// rewraps cuts each line again into rows of the new width; one that does not
// keeps its rows and cuts off what no longer fits. The cursor stays after
// the character it followed (on the last column with its wrap pending where
// that ends a row), or where it does not rewrap, on its row, at most at the
// last column. firstRow[r] is the row that row r's start went to.
struct ResizedTerminal {
  VtScreen screen;
  std::vector<int> firstRow;
};

ResizedTerminal Resize(const VtScreen& old, int width, bool rewraps, int roomBelow) {
  std::vector<std::vector<std::string>> lines;
  int cursorColumn = old.wrapPending ? old.column + 1 : old.column;
  for (int r = 0; r < old.height; ++r) {
    const std::vector<std::string>& cells = old.cells[static_cast<std::size_t>(r)];
    int length = old.width;
    while (length > 0 && cells[static_cast<std::size_t>(length - 1)] == " ") --length;
    if (r == old.row && length < cursorColumn) length = cursorColumn;
    lines.emplace_back(cells.begin(), cells.begin() + length);
  }
  while (lines.size() > static_cast<std::size_t>(old.row + 1) && lines.back().empty()) lines.pop_back();

  auto rowsFor = [&](std::size_t length) {
    return rewraps && length > 0 ? static_cast<int>((length + width - 1) / width) : 1;
  };
  ResizedTerminal resized;
  int height = roomBelow;
  for (const auto& line : lines) {
    resized.firstRow.push_back(height - roomBelow);
    height += rowsFor(line.size());
  }
  resized.screen = MakeVtScreen(width, height);
  VtScreen& s = resized.screen;
  for (std::size_t r = 0; r < lines.size(); ++r) {
    for (std::size_t c = 0; c < lines[r].size(); ++c) {
      std::size_t row = static_cast<std::size_t>(resized.firstRow[r]) + (rewraps ? c / width : 0);
      if (!rewraps && c >= static_cast<std::size_t>(width)) break;
      s.cells[row][c % width] = lines[r][c];
    }
  }
  s.row = resized.firstRow[static_cast<std::size_t>(old.row)];
  if (rewraps) {
    int down = cursorColumn == 0 ? 0 : (cursorColumn - 1) / width;
    s.row += down;
    s.column = cursorColumn - down * width;
  } else {
    s.column = cursorColumn;
  }
  if (s.column >= width) {
    s.column = width - 1;
    s.wrapPending = rewraps;
  }
  return resized;
}

// The rows from first to the cursor's, end to end, without trailing blanks.
std::string RowsFrom(const VtScreen& s, int first) {
  std::string text;
  for (int r = first; r <= s.row; ++r) {
    for (const std::string& cell : s.cells[static_cast<std::size_t>(r)]) text += cell;
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Resized in the middle of a line being typed, on terminals that rewrap
// and on those that keep their rows: the line is drawn again from its first
// row, what came before it stays as it was, nothing is left below it, and
// the typing and Backspaces after it go on at the new width.
TEST(TerminalRows, AResizeDrawsTheLineAgainBelowWhatCameBefore) {
  std::mt19937 random(23);
  const int widths[] = {20, 39, 40, 41, 60, 63, 79, 80, 100};
  for (bool rewraps : {true, false}) {
    for (int from : widths) {
      for (int to : widths) {
        for (int run = 0; run < 30; ++run) {
          SCOPED_TRACE(std::string(rewraps ? "rewrapping" : "keeping its rows") + ", from " +
                       std::to_string(from) + " to " + std::to_string(to) + ", run " +
                       std::to_string(run));
          Mirror m(from, true);
          m.Put("the output above\r");
          // A prompt that may take more than the screen's row, then typing
          // with Backspaces.
          m.Put(std::string(random() % 100, 'p'));
          for (int key = random() % 60; key > 0; --key) {
            m.Put(random() % 3 == 0 ? '\b' : static_cast<char>('a' + random() % 26));
          }
          const int rowWidth = to < kScreenColumns ? to : kScreenColumns;
          ResizedTerminal resized = Resize(m.terminal, to, rewraps, 4 * (kScreenColumns / rowWidth + 1));
          VtScreen& t = m.terminal;
          t = resized.screen;
          const int lineStart = resized.firstRow[static_cast<std::size_t>(m.lineStarts.back())];
          const std::vector<std::vector<std::string>> above(t.cells.begin(), t.cells.begin() + lineStart);
          std::string out;
          RowsRedrawAfterResize(m.rows, m.screen, to, rewraps, out);
          VtFeed(t, out);

          auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            ASSERT_EQ(std::vector<std::vector<std::string>>(t.cells.begin(), t.cells.begin() + lineStart), above)
                << "sent " << out;
            ASSERT_EQ(RowsFrom(t, lineStart), m.Held(static_cast<std::size_t>(m.screen.line)))
                << "sent " << out;
            for (std::size_t r = static_cast<std::size_t>(t.row) + 1; r < t.cells.size(); ++r) {
              ASSERT_EQ(t.cells[r], std::vector<std::string>(static_cast<std::size_t>(to), " "))
                  << "row " << r << ", sent " << out;
            }
            int column = t.wrapPending ? t.column + 1 : t.column;
            ASSERT_EQ((t.row - lineStart) * rowWidth + column, m.screen.column) << "sent " << out;
          };
          check("after the resize");

          // Backspaces back over the rows, and typing to the line's end.
          for (int key = random() % 90; key > 0; --key) m.Put('\b');
          while (m.screen.column < kScreenColumns - 1 && random() % 40 != 0) m.Put('t');
          out = m.sent;
          check("typing after it");
        }
      }
    }
  }
}

}  // namespace
