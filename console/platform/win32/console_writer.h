// The console's screen mirrored on a screen buffer of Windows. The buffer
// may be narrower or wider than the 80 columns of the console's screen:
// where the screen wraps a line the writer starts a new row unless the
// buffer has already started one by itself, and a Backspace at the start
// of a row the buffer wrapped goes back to the last cell of the row above.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "console/platform/common/screen.h"

struct ConsoleWriter {
  HANDLE output;         // the screen buffer
  std::wstring pending;  // text not yet written
  bool gone;             // a write failed: the console has gone away
};

// Mirrors one effect of the screen's character rules; code is the character
// that had it.
void WriterApply(ConsoleWriter& writer, ScreenEffect effect, std::uint8_t code);

// Appends text (UTF-8) as it stands, a line end as CR LF.
void WriterText(ConsoleWriter& writer, const std::string& utf8);

// Writes what is pending.
void WriterFlush(ConsoleWriter& writer);

// Leaves the buffer's cursor at the start of a row: a new row when it
// stands anywhere else.
void WriterEndRow(ConsoleWriter& writer);

// The buffer's cursor is at the start of a row.
bool WriterAtRowStart(ConsoleWriter& writer);
