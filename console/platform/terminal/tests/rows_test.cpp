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

}  // namespace
