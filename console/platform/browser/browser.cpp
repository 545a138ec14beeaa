// The console as part of a web page: the 80 x 25 screen as rows of text, a
// blinking input cursor while the dialogue waits for a key, a Close button,
// the error box as a modal dialogue of the page, and each completed line
// told to a screen reader. The page's side is console.js, which this file
// reaches through the Page* functions below; a read that waits gives the
// page back its event loop until a key comes (the build's Asyncify turns
// the waiting calls into awaits).
//
// Taken from the page (console.js):
//   text typed, composed or given by a touch keyboard   one Windows-1252 code per character
//   Backspace, Enter                                     8 and 13
//   Ctrl+C with no text selected                         3, the break key
//   the Close button, the page going away                the console closing
#include <emscripten.h>

#include <cstdint>
#include <string>

#include "console/platform/common/codepage.h"
#include "console/platform/common/keys.h"
#include "console/platform/common/screen.h"
#include "console/platform/platform.h"
#include "console/platform/system.h"

namespace {

// What the page's input hands over for the close, beyond every character.
constexpr std::uint32_t kClosedMark = 0x110000;

EM_JS(void, PageShowConsole, (const char* title, std::size_t length), {
  Module.pageConsole.open(UTF8ToString(title, length));
});
EM_JS(void, PageSetTitle, (const char* title, std::size_t length), {
  Module.pageConsole.setTitle(UTF8ToString(title, length));
});
EM_JS(void, PageShowRow, (int line, const char* text, std::size_t length), {
  Module.pageConsole.showRow(line, UTF8ToString(text, length));
});
EM_JS(void, PageShowCursor, (int column, int line, bool shown), {
  Module.pageConsole.showCursor(column, line, shown);
});
EM_JS(void, PageAnnounce, (const char* text, std::size_t length), {
  Module.pageConsole.announce(UTF8ToString(text, length));
});
EM_JS(void, PageBeep, (), { Module.pageConsole.beep(); });
// Takes up to room characters, and a break or the close behind them: codes
// has room + 1 places.
EM_JS(std::size_t, PageTakeInput, (std::uint32_t* codes, std::size_t room), {
  return Module.pageConsole.takeInput(HEAPU32.subarray(codes >> 2, (codes >> 2) + room + 1), room);
});
// The calls that wait (each named in the link's list of waiting imports).
EM_JS(void, PageWaitForInput, (), { Module.pageWait(() => Module.pageConsole.waitForInput()); });
EM_JS(void, PageHoldInactive, (), { Module.pageWait(() => Module.pageConsole.holdInactive()); });
EM_JS(void, PageShowErrorBox, (const char* text, std::size_t length), {
  const message = UTF8ToString(text, length);
  Module.pageWait(() => Module.pageConsole.showErrorBox(message));
});
EM_JS(void, PageEnded, (int status), { Module.pageConsole.ended(status); });
// The run stops here for good: its stack is unwound and never resumed, and
// the instance goes once the page lets go of it.
EM_JS(void, PageStopForGood, (), { Module.pageWait(() => new Promise(() => {})); });

struct PageState {
  ConsoleScreen screen;  // the 80 x 25 screen the page's rows show
  bool rowChanged[kScreenLines];  // rows the page has not been given since they changed
  int announcedColumn;   // the cursor line's columns already told to a screen reader
  bool promptTold;       // the cursor line's text before its first read has been told
  bool cursorShown;      // the dialogue waits for a key: the input cursor is on the page
};

PageState page;

// A row as text: its characters in UTF-8, without its trailing blanks, from
// column from up to column to.
std::string RowText(int line, int from, int to) {
  std::string text;
  for (int column = from; column < to; ++column) AppendGlyph(text, page.screen.cells[line][column]);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Tells a screen reader the part of a line it has not heard yet.
void Announce(int line, int to) {
  std::string text = RowText(line, page.announcedColumn, to);
  page.announcedColumn = to;
  if (text.find_first_not_of(' ') != std::string::npos) PageAnnounce(text.data(), text.size());
}

// Gives the page the rows that changed, and the input cursor at the cursor's cell.
void ShowChanges() {
  for (int line = 0; line < kScreenLines; ++line) {
    if (!page.rowChanged[line]) continue;
    page.rowChanged[line] = false;
    std::string text = RowText(line, 0, kScreenColumns);
    PageShowRow(line, text.data(), text.size());
  }
  PageShowCursor(page.screen.column, page.screen.line, page.cursorShown);
}

bool StartUp() { return true; }

bool ShowConsole(const char* title, std::size_t length) {
  ScreenClear(page.screen);
  for (bool& changed : page.rowChanged) changed = true;
  page.announcedColumn = 0;
  page.promptTold = false;
  PageShowConsole(title, length);
  ShowChanges();
  return true;
}

void DrawText(const std::uint8_t* text, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    int line = page.screen.line;
    ScreenEffect effect = ScreenPutChar(page.screen, text[i]);
    bool lineDone = effect == ScreenEffect::newLine || effect == ScreenEffect::storedWrapped;
    bool scrolled = lineDone && line == kScreenLines - 1;
    if (lineDone) {
      // A line the cursor leaves is complete: a screen reader hears the
      // rest of it. A scroll has moved it up by one row.
      Announce(scrolled ? line - 1 : line, kScreenColumns);
      page.announcedColumn = 0;
      page.promptTold = false;
    } else if (effect == ScreenEffect::backSpace && page.announcedColumn > page.screen.column) {
      page.announcedColumn = page.screen.column;
    }
    if (scrolled) {
      for (bool& changed : page.rowChanged) changed = true;
    } else {
      page.rowChanged[line] = true;
      page.rowChanged[page.screen.line] = true;
    }
  }
  ShowChanges();
}

// What the page's input holds, as far as the dialogue has room, each
// character by the rule every platform keeps; the rest waits for the next
// poll, as a pipe's does, so that a long paste keeps its characters. A wait
// first gives the page its event loop until there is something.
void CollectEvents(ConsoleEvents& events, std::size_t room, bool wait) {
  if (room > kMaxPolledKeys) room = kMaxPolledKeys;
  if (wait) PageWaitForInput();
  std::uint32_t codes[kMaxPolledKeys + 1];
  std::size_t count = PageTakeInput(codes, room);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t code = codes[i];
    if (code == kClosedMark) {
      events.closed = true;
    } else if (code < 32) {
      DeliverKey(events, room, static_cast<int>(code));
    } else {
      DeliverKey(events, room, CodeFromUnicode(code));
    }
  }
}

void SetTitle(const char* title, std::size_t length) {
  std::string printable = PrintableUtf8(std::string(title, length));
  PageSetTitle(printable.data(), printable.size());
}

// The inactive console stays on the page, readable and selectable, until
// the user closes it.
void HoldInactive() {
  page.cursorShown = false;
  ShowChanges();
  PageHoldInactive();
}

void Beep() { PageBeep(); }

// The prompt before a line's first read is a line of its own for a screen
// reader: it hears what the dialogue asks before it answers; what is typed
// after it is told with the line's end.
void ShowInputCursor(bool shown) {
  page.cursorShown = shown;
  if (shown && !page.promptTold) {
    page.promptTold = true;
    Announce(page.screen.line, page.screen.column);
  }
  ShowChanges();
}

void ShowErrorBox(const char* text, std::size_t length) {
  page.cursorShown = false;
  ShowChanges();
  PageShowErrorBox(text, length);
}

// The screen is drawn as the text comes: nothing is held back to be lost.
bool FinishOutput() { return false; }

[[noreturn]] void ExitProcess(int status) {
  PageEnded(status);
  for (;;) PageStopForGood();
}

constexpr ConsolePlatform kPage = {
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

// In a web page every run gets the page's console.
const ConsolePlatform& ChooseConsolePlatform() { return kPage; }
