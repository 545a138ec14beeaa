// The console itself: start-up, the opening of the console and the
// hand-over of characters to it, the handling of its events with the key
// queue and the break keys, and its end action.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "console/console_state.h"

ConsoleState console;

namespace {

// The title store keeps 79 characters of the path. Control characters are
// left out, so that a crafted file name cannot drive the console, and a cut
// never ends inside a multi-byte character.
void TakeStartTitle(std::string_view path) {
  char* title = console.startTitle;
  std::size_t length = 0;
  bool cut = false;
  for (unsigned char c : path) {
    if (c < 32 || c == 127) continue;
    if (length == kTitleStore - 1) {
      cut = true;
      break;
    }
    title[length++] = static_cast<char>(c);
  }
  if (cut) {
    // Step back over the continuation bytes at the end to the character's
    // lead byte; drop that character if the cut left it incomplete.
    std::size_t lead = length;
    while (lead > 0 && (static_cast<unsigned char>(title[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead > 0) {
      unsigned char first = static_cast<unsigned char>(title[lead - 1]);
      std::size_t size = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
      if (length - (lead - 1) < size) length = lead - 1;
    }
  }
  title[length] = '\0';
  console.startTitleLength = length;
}

// The console's end action: an orderly end leaves the console on screen,
// marked inactive, until the user closes it.
void ConsoleEndAction() {
  if (!console.consoleShown || stop.failPlace) return;
  constexpr std::string_view kOpen = "(Inactive ";
  char inactive[kOpen.size() + kTitleStore + 1];
  std::size_t length = kOpen.copy(inactive, kOpen.size());
  length += std::string_view(console.startTitle, console.startTitleLength).copy(inactive + length, kTitleStore);
  inactive[length++] = ')';
  console.platform->setTitle(inactive, length);
  console.breakKeysActive = false;
  console.platform->holdInactive();
}

// Shows or hides the input cursor, telling the platform only of a change.
void ShowInputCursor(bool shown) {
  if (shown == console.inputCursorShown) return;
  console.inputCursorShown = shown;
  console.platform->showInputCursor(shown);
}

// A break key ends the run from inside the operation that was running.
[[noreturn]] void BreakKey() {
  ShowInputCursor(false);
  ProgramEnd(255);
}

// Appends the typed characters to keyQueue, in their order. The platform
// delivers no more than the queue has room for; an empty queue starts
// again at the front of its ring, so that what comes lies in one piece.
void QueueKeys(const std::uint8_t* codes, std::size_t count) {
  if (console.keyCount == 0) console.keyHead = 0;
  if (count > kKeyQueueSize - console.keyCount) count = kKeyQueueSize - console.keyCount;
  std::size_t tail = (console.keyHead + console.keyCount) % kKeyQueueSize;
  std::size_t first = count < kKeyQueueSize - tail ? count : kKeyQueueSize - tail;
  std::memcpy(console.keyQueue + tail, codes, first);
  std::memcpy(console.keyQueue, codes + first, count - first);
  console.keyCount += count;
}

}  // namespace

void ConsoleStartUp() { ConsoleStartUp(ChooseConsolePlatform()); }

void ConsoleStartUp(const ConsolePlatform& platform) {
  stop = StopState{};
  console = ConsoleState{};
  console.platform = &platform;
  if (!platform.startUp()) {
    platform.exitProcess(255);
    std::abort();
  }
  char path[4096];
  TakeStartTitle(std::string_view(path, platform.executablePath(path, sizeof path)));
  console.breakKeysActive = true;
  InstallEndAction(ConsoleEndAction);
}

ClockReading LocalTimeOfDay() { return console.platform->localTime(); }

void ConsoleOpen() {
  if (!console.platform->showConsole(console.startTitle, console.startTitleLength)) {
    RunErrorStop(203);
  }
  console.consoleShown = true;
}

void ConsolePutText(const std::uint8_t* text, std::size_t count) {
  if (!console.consoleShown) ConsoleOpen();
  // A BEL sounds the alert in its place among the characters; the screen
  // gets the runs between.
  std::size_t start = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (text[i] != 7) continue;
    if (i > start) console.platform->drawText(text + start, i - start);
    ConsoleBeep();
    start = i + 1;
  }
  if (count > start) console.platform->drawText(text + start, count - start);
}

void ConsoleEchoKeys(const std::uint8_t* codes, std::size_t count) {
  if (count == 0) return;
  if (console.platform->drawEcho == nullptr) {
    // Drawn as any other text, each key as it is taken.
    for (std::size_t i = 0; i < count; ++i) ConsolePutText(codes + i, 1);
    return;
  }
  if (!console.consoleShown) ConsoleOpen();
  console.platform->drawEcho(codes, count);
}

void ConsoleBeep() { console.platform->beep(); }

void ConsolePoll() { HandleConsoleEvents(false); }

void HandleConsoleEvents(bool wait) {
  ConsoleEvents events{};
  console.platform->collectEvents(events, kKeyQueueSize - console.keyCount, wait);
  if (events.closed) {
    // The window and its screen are gone: no inactive console, no hold.
    console.consoleShown = false;
    console.inputCursorShown = false;
    ProgramEnd(255);
  }
  if (events.breakKey && console.breakKeysActive) BreakKey();
  QueueKeys(events.keys, events.keyCount);
  if (events.inputEnded) console.noMoreKeys = true;
}

std::size_t WaitForKeys() {
  if (!console.consoleShown) ConsoleOpen();
  while (console.keyCount == 0 && !console.noMoreKeys) {
    ShowInputCursor(true);
    HandleConsoleEvents(true);
  }
  ShowInputCursor(false);
  return console.keyCount;
}
