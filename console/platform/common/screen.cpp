#include "console/platform/common/screen.h"

#include <cstring>

void ScreenClear(ConsoleScreen& screen) {
  std::memset(screen.cells, ' ', sizeof screen.cells);
  screen.column = 0;
  screen.line = 0;
}

// Column 0 of the next line; on the last line the screen scrolls up instead.
static void NewLine(ConsoleScreen& screen) {
  screen.column = 0;
  if (screen.line < kScreenLines - 1) {
    ++screen.line;
    return;
  }
  std::memmove(screen.cells[0], screen.cells[1], sizeof screen.cells[0] * (kScreenLines - 1));
  std::memset(screen.cells[kScreenLines - 1], ' ', sizeof screen.cells[0]);
}

ScreenEffect ScreenPutChar(ConsoleScreen& screen, std::uint8_t code) {
  if (code >= 32) {
    screen.cells[screen.line][screen.column] = code;
    if (++screen.column < kScreenColumns) return ScreenEffect::stored;
    NewLine(screen);
    return ScreenEffect::storedWrapped;
  }
  switch (code) {
    case 13:
      NewLine(screen);
      return ScreenEffect::newLine;
    case 8:
      // The cursor never goes back to the line above.
      if (screen.column == 0) return ScreenEffect::ignored;
      --screen.column;
      screen.cells[screen.line][screen.column] = ' ';
      return ScreenEffect::backSpace;
    case 7:
      return ScreenEffect::beep;
    default:
      return ScreenEffect::ignored;
  }
}
