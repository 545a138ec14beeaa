// The stop state and the two ways a program stops: the orderly end and the
// error stop, with the place of the failing call.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console/console.h"
#include "console/console_state.h"
#include "console/platform/system.h"

StopState stop;

namespace {

struct CodeUnit {
  std::string_view file;  // the source file's path from the project's root
  std::uint16_t unit;
};

// Every source file that can make a fail place. A test walks the sources
// and fails for a file that calls a stop, a check or a real operation
// without a unit here.
constexpr CodeUnit kCodeUnits[] = {
    {"timesdrill/timesdrill.cpp", 1}, {"quadsolve/quadsolve.cpp", 1},
    {"console/stop.cpp", 2},          {"console/core.cpp", 2},
    {"console/output.cpp", 2},        {"console/input.cpp", 2},
    {"quadsolve/real6.h", 3},         {"quadsolve/real6_arithmetic.h", 3},
    {"quadsolve/real6.cpp", 3},       {"quadsolve/realtext.cpp", 3},
};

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
    int length = std::snprintf(message, sizeof message, "Runtime error %d at %04X:%04X.",
                               stop.stopCode, stop.failPlace->unit, stop.failPlace->offset);
    console.platform->showErrorBox(message, static_cast<std::size_t>(length));
  }
  // What the line input did not take of the keys delivered stays with the
  // input source where it can be given back.
  if (console.platform->keysNotTaken != nullptr) console.platform->keysNotTaken(console.keyCount);
  int status = stop.stopCode & 0xFF;
  // An orderly end whose last text cannot be written is the console gone
  // before the end: the user's close, as it would have been had the text
  // been written as it came.
  if (console.platform->finishOutput() && status == 0) status = 255;
  console.platform->exitProcess(status);
  std::abort();  // a platform's exit does not return
}

}  // namespace

std::uint16_t CodeUnitOf(std::string_view file) {
  for (const CodeUnit& known : kCodeUnits) {
    // The whole last path components must match, not just their ends.
    if (file.ends_with(known.file) &&
        (file.size() == known.file.size() || file[file.size() - known.file.size() - 1] == '/')) {
      return known.unit;
    }
  }
  return 0;
}

FailPlace PlaceOf(const CallPlace& location) {
  return {CodeUnitOf(location.file), static_cast<std::uint16_t>(location.line)};
}

void InstallEndAction(EndAction action) {
  if (stop.endActionCount < kMaxEndActions) stop.endActions[stop.endActionCount++] = action;
}

void CheckIo(CallPlace place) {
  if (stop.pendingIoError != 0) RunErrorStop(stop.pendingIoError, place);
}

void RunErrorStop(std::uint16_t errorNumber, CallPlace place) {
  const FailPlace failPlace = PlaceOf(place);
  StartErrorStop(errorNumber, failPlace.unit, failPlace.offset);
}

void ErrorStopSequence(std::uint16_t errorNumber, std::uint16_t unit, std::uint16_t offset) {
  StopSequence(errorNumber, FailPlace{unit, offset});
}

// The stop there and then, for every system that does not give its own.
[[gnu::weak]] void StartErrorStop(std::uint16_t errorNumber, std::uint16_t unit,
                                  std::uint16_t offset) {
  ErrorStopSequence(errorNumber, unit, offset);
}

void ProgramEnd(std::uint16_t code) { StopSequence(code, std::nullopt); }
