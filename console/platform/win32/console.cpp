// The console on a console of Windows that the program shares with the
// shell that started it (cmd, PowerShell, a terminal): keys one at a time
// from the console's input, echoed and edited by the dialogue itself; the
// screen in the console's screen buffer; the error in the system's message
// box.
//
// While the program runs the console's input has no line input, no echo
// and no processing of Ctrl+C by the system: Ctrl+C arrives as a key, the
// break key. Ctrl+Break comes through the control handler or, where the
// console gives it so, as a key of the input; the console's close comes
// through the control handler. The console's modes and its title are given back on every way
// out, with the cursor at the start of a row and what was typed and not
// read thrown away. Characters go between the console's UTF-16 and the
// console's 8-bit code page.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "console/platform/common/codepage.h"
#include "console/platform/common/keys.h"
#include "console/platform/common/screen.h"
#include "console/platform/platform.h"
#include "console/platform/win32/system.h"
#include "console/platform/win32/console_writer.h"
#include "console/platform/win32/platforms.h"

namespace {

struct ConsoleRun {
  HANDLE input;           // the console's input
  ConsoleWriter writer;   // the console's screen buffer
  bool alone;             // the console goes away with the program, so the ends wait for a key
  DWORD savedMode;        // the input's modes as the user had them
  bool modeTaken;         // the input runs in our modes and must be given back
  std::wstring savedTitle;  // the console's title before the run
  bool titleTaken;        // the title is ours and must be given back
  ConsoleScreen screen;   // where the console's cursor stands by the screen rules
  wchar_t highSurrogate;  // the first half of a character typed as two
};

ConsoleRun run;

// The user's modes and title again, the cursor at the start of a row, and
// what was typed and not read thrown away. Safe to run twice.
void GiveBack() {
  WriterFlush(run.writer);
  if (!run.writer.gone) WriterEndRow(run.writer);
  if (run.modeTaken) {
    FlushConsoleInputBuffer(run.input);
    SetConsoleMode(run.input, run.savedMode);
    run.modeTaken = false;
  }
  if (run.titleTaken) {
    SetConsoleTitleW(run.savedTitle.c_str());
    run.titleTaken = false;
  }
}

bool StartUp() {
  run.input = GetStdHandle(STD_INPUT_HANDLE);
  run.writer.output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!IsConsoleHandle(run.input) || !IsConsoleHandle(run.writer.output)) return false;
  DWORD processes[2];
  run.alone = GetConsoleProcessList(processes, 2) == 1;
  ScreenClear(run.screen);
  SetGiveBack(GiveBack);
  if (!RouteControlEvents() || GetConsoleMode(run.input, &run.savedMode) == 0) return false;
  WatchSessionEnd();
  DWORD mode = run.savedMode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
  if (SetConsoleMode(run.input, mode) == 0) return false;
  run.modeTaken = true;
  return true;
}

void SetTitle(const char* title, std::size_t length) {
  std::string printable = PrintableUtf8(std::string(title, length));
  SetConsoleTitleW(WideFromUtf8(printable.data(), printable.size()).c_str());
}

bool ShowConsole(const char* title, std::size_t length) {
  ScreenClear(run.screen);
  // The longest title the console keeps.
  wchar_t saved[1024] = {};
  DWORD n = GetConsoleTitleW(saved, sizeof saved / sizeof saved[0]);
  run.savedTitle.assign(saved, n);
  run.titleTaken = true;
  SetTitle(title, length);
  return true;
}

void DrawText(const std::uint8_t* text, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    WriterApply(run.writer, ScreenPutChar(run.screen, text[i]), text[i]);
  }
  WriterFlush(run.writer);
}

void Beep() {
  run.writer.pending += L'\a';
  WriterFlush(run.writer);
}

void TakeKeyEvent(ConsoleEvents& events, std::size_t room, const KEY_EVENT_RECORD& key) {
  // Ctrl+Break (Ctrl+Pause) as a key of the console's input rather than
  // through the control handler, as some consoles give it: the break key.
  if (key.wVirtualKeyCode == VK_CANCEL) {
    if (key.bKeyDown) events.breakKey = true;
    return;
  }
  wchar_t c = key.uChar.UnicodeChar;
  if (c == 0) return;  // an arrow, a function key, a modifier alone
  // A character typed with Alt and the number pad arrives as Alt is let go.
  if (!key.bKeyDown && key.wVirtualKeyCode != VK_MENU) return;
  if (c >= 0xD800 && c <= 0xDBFF) {
    run.highSurrogate = c;
    return;
  }
  std::uint32_t code = c;
  if (c >= 0xDC00 && c <= 0xDFFF) {
    if (run.highSurrogate == 0) return;
    code = 0x10000 + ((static_cast<std::uint32_t>(run.highSurrogate) - 0xD800) << 10) + (c - 0xDC00);
  }
  run.highSurrogate = 0;
  int repeats = key.bKeyDown && key.wRepeatCount > 0 ? key.wRepeatCount : 1;
  for (int i = 0; i < repeats; ++i) DeliverKey(events, room, KeyOfTypedCharacter(code));
}

// Every input record that is ready. The keys beyond room are dropped, as a
// keyboard whose buffer is full does; the break key never is.
void ReadKeys(ConsoleEvents& events, std::size_t room) {
  for (;;) {
    DWORD ready = 0;
    if (GetNumberOfConsoleInputEvents(run.input, &ready) == 0) {
      events.closed = true;
      return;
    }
    if (ready == 0) return;
    INPUT_RECORD records[64];
    DWORD n = 0;
    if (ReadConsoleInputW(run.input, records, sizeof records / sizeof records[0], &n) == 0) {
      events.closed = true;
      return;
    }
    for (DWORD i = 0; i < n; ++i) {
      if (records[i].EventType == KEY_EVENT) TakeKeyEvent(events, room, records[i].Event.KeyEvent);
    }
  }
}

bool Found(const ConsoleEvents& events) {
  return events.keyCount > 0 || events.breakKey || events.closed;
}

void CollectEvents(ConsoleEvents& events, std::size_t room, bool wait) {
  if (room > kMaxPolledKeys) room = kMaxPolledKeys;
  for (;;) {
    HANDLE handles[2] = {ControlEventsNoted(), run.input};
    DWORD ready = WaitForMultipleObjects(2, handles, FALSE, wait && !Found(events) ? INFINITE : 0);
    if (ready == WAIT_FAILED) {
      events.closed = true;  // the console cannot be waited on any more
      return;
    }
    TakeControlEvents(events);
    ReadKeys(events, room);
    if (run.writer.gone) events.closed = true;
    if (!wait || Found(events)) return;
  }
}

// Only where the console goes away with the program: waits for any key,
// not echoed, or the console's close. Elsewhere the console stays with the
// shell that started the program, and the wait returns at once.
void WaitForKey() {
  if (!run.alone) return;
  WriterFlush(run.writer);
  for (;;) {
    ConsoleEvents events = {};
    CollectEvents(events, kMaxPolledKeys, true);
    if (Found(events)) return;
  }
}

void HoldInactive() { WaitForKey(); }

void ShowInputCursor(bool) {
  // The console shows its own cursor where the typing goes.
}

// The system's message box, as in the window: the console itself shows
// nothing of the error. Answering the box is the key the user gives before
// the console goes, where it goes with the program.
void ShowErrorBox(const char* text, std::size_t length) {
  WriterFlush(run.writer);
  std::string printable = PrintableUtf8(std::string(text, length));
  SystemErrorBox(WideFromUtf8(printable.data(), printable.size()));
}

bool FinishOutput() {
  bool goneBefore = run.writer.gone;
  WriterFlush(run.writer);
  return run.writer.gone && !goneBefore;
}

[[noreturn]] void ExitProcess(int status) {
  GiveBack();
  std::exit(status);
}

constexpr ConsolePlatform kConsole = {
    .startUp = StartUp,
    .showConsole = ShowConsole,
    .drawText = DrawText,
    .collectEvents = CollectEvents,
    .setTitle = SetTitle,
    .holdInactive = HoldInactive,
    .beep = Beep,
    .showInputCursor = ShowInputCursor,
    .showErrorBox = ShowErrorBox,
    .executablePath = ExecutablePath,
    .localTime = LocalTime,
    .finishOutput = FinishOutput,
    .exitProcess = ExitProcess,
    .drawEcho = nullptr,  // an echo is drawn as any other text
    .keysNotTaken = nullptr,  // nothing read can be given back
};

}  // namespace

const ConsolePlatform& WindowsConsolePlatform() { return kConsole; }
