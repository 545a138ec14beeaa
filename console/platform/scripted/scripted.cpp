// The scripted console of the tests.
#include "console/platform/scripted/scripted.h"

#include "console/platform/common/keys.h"

#include <cstdio>
#include <cstdlib>

ScriptRecord script;

namespace {

bool StartUp() { return !script.startUpFails; }

bool ShowConsole(const char* title, std::size_t length) {
  ++script.openCount;
  script.log.push_back("open");
  if (script.openFails) return false;
  script.opened = true;
  script.title.assign(title, length);
  ScreenClear(script.screen);
  return true;
}

void Beep() {
  ++script.beeps;
  script.log.push_back("beep");
}

void DrawText(const std::uint8_t* text, std::size_t count) {
  script.handOvers.emplace_back(reinterpret_cast<const char*>(text), count);
  for (std::size_t i = 0; i < count; ++i) ScreenPutChar(script.screen, text[i]);
}

// Delivers the steps that are due: all leading steps for any poll, and, for
// a poll that waits, the first waiting step as well. Typed from a keyboard,
// a step's keys are all there at once and what finds no room is dropped;
// typed like a pipe, a poll takes only what fits and the rest arrive at the
// polls after it. A wait with nothing left in the script is the end of
// input, so no test can hang.
void CollectEvents(ConsoleEvents& events, std::size_t room, bool wait) {
  ++script.polls;
  if (wait) ++script.waits;
  if (room > kMaxPolledKeys) room = kMaxPolledKeys;
  bool waitServed = false;
  while (!script.steps.empty()) {
    ScriptStep& step = script.steps.front();
    if (step.when == ScriptWhen::waiting) {
      if (!wait || waitServed) break;
      waitServed = true;
    }
    switch (step.kind) {
      case ScriptStepKind::keys: {
        std::size_t taken = 0;
        while (taken < step.keys.size() && (script.keyboard || events.keyCount < room)) {
          DeliverKey(events, room, static_cast<std::uint8_t>(step.keys[taken++]));
        }
        step.keys.erase(0, taken);
        if (!step.keys.empty()) {
          step.when = ScriptWhen::anyPoll;  // the rest is already typed
          return;
        }
        break;
      }
      case ScriptStepKind::breakKey: events.breakKey = true; break;
      case ScriptStepKind::close: events.closed = true; break;
      case ScriptStepKind::endInput: events.inputEnded = true; break;
    }
    script.steps.erase(script.steps.begin());
  }
  if (wait && !waitServed && script.steps.empty()) events.inputEnded = true;
}

void SetTitle(const char* title, std::size_t length) {
  script.title.assign(title, length);
  script.log.push_back("title:" + script.title);
}

void HoldInactive() { script.log.push_back("hold"); }

void ShowInputCursor(bool shown) {
  script.inputCursorShown = shown;
  if (shown) ++script.inputCursorShows;
}

void ShowErrorBox(const char* text, std::size_t length) {
  script.errorBox.assign(text, length);
  script.log.push_back("box:" + script.errorBox);
  if (script.exitForReal) std::fprintf(stderr, "%s\n", script.errorBox.c_str());
}

std::size_t ExecutablePath(char* buffer, std::size_t capacity) {
  const std::string& path = script.executablePath;
  if (path.size() >= capacity) return 0;
  path.copy(buffer, path.size());
  return path.size();
}

ClockReading LocalTime() { return script.clock; }

bool FinishOutput() { return script.lastWriteFails; }

[[noreturn]] void ExitProcess(int status) {
  script.log.push_back("exit:" + std::to_string(status));
  if (script.exitForReal) {
    std::fflush(stderr);
    std::exit(status);
  }
  throw ScriptExit{status};
}

constexpr ConsolePlatform kScripted = {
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

void ScriptReset() {
  script = ScriptRecord{};
  script.executablePath = "/usr/bin/test-program";
  ScreenClear(script.screen);
}

void ScriptType(std::string_view keys, ScriptWhen when) {
  script.steps.push_back({ScriptStepKind::keys, std::string(keys), when});
}
void ScriptBreak(ScriptWhen when) { script.steps.push_back({ScriptStepKind::breakKey, "", when}); }
void ScriptClose(ScriptWhen when) { script.steps.push_back({ScriptStepKind::close, "", when}); }
void ScriptEndInput(ScriptWhen when) {
  script.steps.push_back({ScriptStepKind::endInput, "", when});
}

std::string ScreenText(int line) {
  std::string text(reinterpret_cast<const char*>(script.screen.cells[line]), kScreenColumns);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

const ConsolePlatform& ScriptedPlatform() { return kScripted; }
