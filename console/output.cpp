// Console output, the stop state and the two stops, start-up, and the
// handling of console events.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console.h"
#include "console_state.h"
#include "platform.h"

StopState stop;
ConsoleState console;

namespace {

struct CodeUnit {
  std::string_view file;  // the end of the source file's path
  std::uint16_t unit;
};

constexpr CodeUnit kCodeUnits[] = {
    {"timesdrill/timesdrill.cpp", 1}, {"quadsolve/quadsolve.cpp", 1},
    {"console/output.cpp", 2},        {"console/input.cpp", 2},
    {"quadsolve/real6.cpp", 3},       {"quadsolve/realtext.cpp", 3},
};

void InstallEndAction(EndAction action) {
  if (stop.endActionCount < kMaxEndActions) stop.endActions[stop.endActionCount++] = action;
}

// The title store keeps 79 characters of the path. Control characters are
// left out, so that a crafted file name cannot drive the console, and a cut
// never ends inside a multi-byte character.
std::string TitleFromPath(const std::string& path) {
  std::string title;
  bool cut = false;
  for (unsigned char c : path) {
    if (c < 32 || c == 127) continue;
    if (title.size() == kTitleStore - 1) {
      cut = true;
      break;
    }
    title.push_back(static_cast<char>(c));
  }
  if (!cut) return title;
  // Step back over the continuation bytes at the end to the character's lead
  // byte; drop that character if the cut left it incomplete.
  std::size_t lead = title.size();
  while (lead > 0 && (static_cast<unsigned char>(title[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead == 0) return title;
  unsigned char first = static_cast<unsigned char>(title[lead - 1]);
  std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
  if (title.size() - (lead - 1) < length) title.resize(lead - 1);
  return title;
}

// The console's end action: an orderly end leaves the console on screen,
// marked inactive, until the user closes it.
void ConsoleEndAction() {
  if (!console.consoleShown || stop.failPlace) return;
  console.platform->setTitle("(Inactive " + console.startTitle + ")");
  console.breakKeysActive = false;
  console.platform->hold();
}

[[noreturn]] void StopSequence(std::uint16_t code, std::optional<FailPlace> place) {
  stop.stopCode = code;
  stop.failPlace = place;
  while (stop.endActionCount > 0) {
    EndAction action = stop.endActions[--stop.endActionCount];
    stop.pendingIoError = 0;
    action();
  }
  if (stop.failPlace) {
    char message[64];
    std::snprintf(message, sizeof message, "Runtime error %d at %04X:%04X.", stop.stopCode,
                  stop.failPlace->unit, stop.failPlace->offset);
    console.platform->showErrorBox(message);
  }
  console.platform->exitProcess(stop.stopCode & 0xFF);
  std::abort();  // a platform's exit does not return
}

// A break key ends the run from inside the operation that was running.
[[noreturn]] void BreakKey() {
  ShowInputCursor(false);
  ProgramEnd(255);
}

// Hands what outputBuffer holds to the console, then lets the console's
// events (a break key, a close) take effect.
void HandOver() {
  if (console.outputCount == 0) return;
  ConsolePutText(console.outputBuffer, console.outputCount);
  console.outputCount = 0;
  ConsolePoll();
}

void PutChar(std::uint8_t code) {
  console.outputBuffer[console.outputCount++] = code;
  if (console.outputCount == kOutputBufferSize) HandOver();
}

// The field rule: blanks first when the width exceeds the text's length.
// The difference is taken in 32 bits, so no width can wrap into a count.
void WriteField(std::string_view text, std::int16_t width) {
  for (std::int32_t blanks = std::int32_t{width} - static_cast<std::int32_t>(text.size());
       blanks > 0; --blanks) {
    PutChar(' ');
  }
  for (char c : text) PutChar(static_cast<std::uint8_t>(c));
  HandOver();
}

}  // namespace

FailPlace PlaceOf(const std::source_location& location) {
  std::string_view file = location.file_name();
  std::uint16_t unit = 0;
  for (const CodeUnit& known : kCodeUnits) {
    if (file.ends_with(known.file)) unit = known.unit;
  }
  return {unit, static_cast<std::uint16_t>(location.line())};
}

void ConsoleStartUp() { ConsoleStartUp(ChooseConsolePlatform()); }

void ConsoleStartUp(const ConsolePlatform& platform) {
  stop = StopState{};
  console = ConsoleState{};
  console.platform = &platform;
  if (!platform.startUp()) {
    platform.exitProcess(255);
    std::abort();
  }
  console.startTitle = TitleFromPath(platform.executablePath());
  console.breakKeysActive = true;
  InstallEndAction(ConsoleEndAction);
}

ClockReading LocalTimeOfDay() { return console.platform->localTime(); }

void ConsoleOpen() {
  if (!console.platform->open(console.startTitle)) RunErrorStop(203);
  console.consoleShown = true;
}

void ConsolePutText(const std::uint8_t* text, std::size_t count) {
  if (!console.consoleShown) ConsoleOpen();
  console.platform->putText(text, count);
}

void ConsolePoll() { PollConsole(false); }

void PollConsole(bool wait) {
  ConsoleEvents events{};
  console.platform->poll(events, kKeyQueueSize - console.keyCount, wait);
  if (events.closed) {
    // The window and its screen are gone: no inactive console, no hold.
    console.consoleShown = false;
    console.inputCursorShown = false;
    ProgramEnd(255);
  }
  for (std::size_t i = 0; i < events.keyCount; ++i) {
    if (events.keys[i] != 3) {
      QueueKey(events.keys[i]);
    } else if (console.breakKeysActive) {
      BreakKey();
    }
  }
  if (events.breakKey && console.breakKeysActive) BreakKey();
  if (events.inputEnded) console.inputEnded = true;
}

void ShowInputCursor(bool shown) {
  if (shown == console.inputCursorShown) return;
  console.inputCursorShown = shown;
  console.platform->showInputCursor(shown);
}

void WriteText(std::string_view text, std::int16_t width) {
  if (stop.pendingIoError != 0) return;
  WriteField(text, width);
}

// A minus sign for a negative value, then the digits of its magnitude.
void WriteInteger(std::int32_t value, std::int16_t width) {
  if (stop.pendingIoError != 0) return;
  char digits[12];
  std::size_t start = sizeof digits;
  std::int64_t magnitude = value < 0 ? -std::int64_t{value} : std::int64_t{value};
  do {
    digits[--start] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[--start] = '-';
  WriteField(std::string_view(digits + start, sizeof digits - start), width);
}

void WriteLineEnd() {
  if (stop.pendingIoError != 0) return;
  PutChar(13);
  PutChar(10);
  HandOver();
}

void CheckIo(std::source_location place) {
  if (stop.pendingIoError != 0) RunErrorStop(stop.pendingIoError, place);
}

void RunErrorStop(std::uint16_t errorNumber, std::source_location place) {
  StopSequence(errorNumber, PlaceOf(place));
}

void ProgramEnd(std::uint16_t code) { StopSequence(code, std::nullopt); }
