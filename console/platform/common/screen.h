// The console's 80 x 25 character screen and its cursor, with the rules by
// which characters change it. No I/O: a platform that draws its own screen
// keeps one of these and draws what it holds; a terminal keeps one to know
// where its cursor stands.
#pragma once

#include <cstdint>

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenLines = 25;

struct ConsoleScreen {
  std::uint8_t cells[kScreenLines][kScreenColumns];  // one character code per cell
  int column;                                        // cursor column, 0..79
  int line;                                          // cursor line, 0..24
};

// What one character did to the screen, so that a platform can mirror it.
enum class ScreenEffect {
  stored,          // stored under the cursor, which moved one column right
  storedWrapped,   // stored in the last column; the cursor went on to a new line
  newLine,         // CR: the cursor went to column 0 of the next line
  backSpace,       // the cursor moved one column left and that cell is blank
  beep,            // BEL: the platform's alert should sound; nothing moved
  ignored,         // nothing changed
};

// All blanks, the cursor at column 0 of line 0.
void ScreenClear(ConsoleScreen& screen);

// Applies one character. A new line below the last line scrolls the screen
// up by one: the top line is lost and a blank line enters at the bottom.
ScreenEffect ScreenPutChar(ConsoleScreen& screen, std::uint8_t code);
