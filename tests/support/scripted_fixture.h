// A fixture that starts the console dialogue on the scripted console.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/console_state.h"
#include "console/platform/scripted/scripted.h"

class ScriptedConsole : public testing::Test {
 protected:
  void SetUp() override {
    ScriptReset();
    ConsoleStartUp(ScriptedPlatform());
  }

  // Runs body until the program stops; gives the exit status, or none when
  // body returned without stopping.
  static std::optional<int> RunToStop(const std::function<void()>& body) {
    try {
      body();
    } catch (const ScriptExit& exit) {
      return exit.status;
    }
    return std::nullopt;
  }

  // The screen's first lines, each with trailing blanks removed, joined by "|".
  static std::string Screen(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
      if (i > 0) text += '|';
      text += ScreenText(i);
    }
    return text;
  }
};
