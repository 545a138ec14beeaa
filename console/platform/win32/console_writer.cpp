/*
 * Output gathers in a pending wide string and goes to the console in one flush. Any question about
 * the cursor flushes first, because Windows knows the cursor only for text already written. Plain
 * characters and line ends merely append, so the caller flushes when they must be seen.
 */
#include "console/platform/win32/console_writer.h"

#include "console/platform/common/codepage.h"
#include "console/platform/win32/system.h"

namespace {

bool CursorAt(ConsoleWriter& writer, CONSOLE_SCREEN_BUFFER_INFO& info) {
  WriterFlush(writer);
  return GetConsoleScreenBufferInfo(writer.output, &info) != 0;
}

void AppendGlyphWide(std::wstring& out, std::uint8_t code) {
  std::string utf8;
  AppendGlyph(utf8, code);
  out += WideFromUtf8(utf8.data(), utf8.size());
}

}  // namespace

void WriterFlush(ConsoleWriter& writer) {
  const wchar_t* text = writer.pending.data();
  std::size_t left = writer.pending.size();
  while (left > 0 && !writer.gone) {
    DWORD written = 0;
    if (WriteConsoleW(writer.output, text, static_cast<DWORD>(left), &written, nullptr) == 0 ||
        written == 0) {
      // A call that succeeds but writes nothing also counts as failure; otherwise the loop would
      // never end.
      writer.gone = true;
      break;
    }
    text += written;
    left -= written;
  }
  // Cleared after a failure too, so text for a lost console does not pile up.
  writer.pending.clear();
}

bool WriterAtRowStart(ConsoleWriter& writer) {
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  // A failed query answers true, so WriterEndRow adds no line end.
  return !CursorAt(writer, info) || info.dwCursorPosition.X == 0;
}

void WriterEndRow(ConsoleWriter& writer) {
  if (!WriterAtRowStart(writer)) {
    writer.pending += L"\r\n";
    WriterFlush(writer);
  }
}

void WriterText(ConsoleWriter& writer, const std::string& utf8) {
  for (wchar_t c : WideFromUtf8(utf8.data(), utf8.size())) {
    if (c == L'\n') writer.pending += L'\r';
    writer.pending += c;
  }
}

void WriterApply(ConsoleWriter& writer, ScreenEffect effect, std::uint8_t code) {
  switch (effect) {
    case ScreenEffect::stored:
      AppendGlyphWide(writer.pending, code);
      break;
    case ScreenEffect::storedWrapped:
      // A buffer 80 columns wide has started the new row by itself.
      AppendGlyphWide(writer.pending, code);
      // In a buffer 120 columns wide, the 80th glyph leaves the cursor at X = 80, so a line end is
      // added.
      WriterEndRow(writer);
      break;
    case ScreenEffect::newLine:
      writer.pending += L"\r\n";
      break;
    case ScreenEffect::backSpace: {
      CONSOLE_SCREEN_BUFFER_INFO info = {};
      if (!CursorAt(writer, info)) break;
      COORD at = info.dwCursorPosition;
      if (at.X > 0) {
        // "\b" only moves the cursor: from X = 5 it goes to 4, the space blanks that cell, and the
        // second "\b" returns to 4.
        writer.pending += L"\b \b";
        break;
      }
      if (at.Y == 0) break;
      // The buffer wrapped this row itself: blank the last cell above.
      COORD above = {static_cast<SHORT>(info.dwSize.X - 1), static_cast<SHORT>(at.Y - 1)};
      DWORD written = 0;
      // Filling does not move the cursor, so it is set separately: from (0, 7) at width 80 it goes
      // to (79, 6).
      FillConsoleOutputCharacterW(writer.output, L' ', 1, above, &written);
      SetConsoleCursorPosition(writer.output, above);
      break;
    }
    case ScreenEffect::beep:
    case ScreenEffect::ignored:
      break;
  }
}
