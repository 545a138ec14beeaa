// The scripted console of the tests.
#include "scripted.h"

#include <cstdio>
#include <cstdlib>

ScriptRecord script;

namespace {

bool StartUp() { return !script.startUpFails; }

bool Open(const std::string& title) {
  ++script.openCount;
  script.log.push_back("open");
  if (script.openFails) return false;
  script.opened = true;
  script.title = title;
  ScreenClear(script.screen);
  return true;
}

void Beep() {
  ++script.beeps;
  script.log.push_back("beep");
}

void PutText(const std::uint8_t* text, std::size_t count) {
  script.handOvers.emplace_back(reinterpret_cast<const char*>(text), count);
  for (std::size_t i = 0; i < count; ++i) {
    if (ScreenPutChar(script.screen, text[i]) == ScreenEffect::beep) Beep();
  }
}

// Delivers the steps that are due: all leading steps for any poll, and, for
// a poll that waits, the first waiting step as well. A poll delivers at most
// kMaxPolledKeys characters; the rest of a step's keys arrive at the polls
// after it. A wait with nothing left in the script is the end of input, so
// no test can hang.
void Poll(ConsoleEvents& events, std::size_t /*room*/, bool wait) {
  ++script.polls;
  if (wait) ++script.waits;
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
        while (taken < step.keys.size() && events.keyCount < kMaxPolledKeys) {
          events.keys[events.keyCount++] = static_cast<std::uint8_t>(step.keys[taken++]);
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

void SetTitle(const std::string& title) {
  script.title = title;
  script.log.push_back("title:" + title);
}

void Hold() { script.log.push_back("hold"); }

void ShowCursor(bool shown) {
  script.inputCursorShown = shown;
  if (shown) ++script.inputCursorShows;
}

void ShowErrorBox(const std::string& text) {
  script.errorBox = text;
  script.log.push_back("box:" + text);
  if (script.exitForReal) std::fprintf(stderr, "%s\n", text.c_str());
}

std::string ExecutablePath() { return script.executablePath; }

ClockReading LocalTime() { return script.clock; }

[[noreturn]] void ExitProcess(int status) {
  script.log.push_back("exit:" + std::to_string(status));
  if (script.exitForReal) {
    std::fflush(stderr);
    std::exit(status);
  }
  throw ScriptExit{status};
}

constexpr ConsolePlatform kScripted = {
    StartUp, Open, PutText, Poll, SetTitle, Hold, Beep, ShowCursor, ShowErrorBox,
    ExecutablePath, LocalTime, ExitProcess,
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
