// The two stops, the console's end action, the break keys, the close, and
// start-up.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/scripted_fixture.h"

namespace {

using Stop = ScriptedConsole;

std::string ExpectedMessage(int error, int unit, int line) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %d at %04X:%04X.", error, unit, line);
  return text;
}

TEST_F(Stop, CheckIoWithoutAPendingErrorChangesNothing) {
  WriteText("x");
  CheckIo();
  EXPECT_EQ(stop.stopCode, 0);
  EXPECT_FALSE(stop.failPlace.has_value());
  EXPECT_EQ(script.log, (std::vector<std::string>{"open"}));
}

TEST_F(Stop, CheckIoTurnsAPendingErrorIntoAnErrorStopAtItsPlace) {
  WriteText("Prompt  ");
  ScriptType("abc\r");
  ReadIntegerLine();
  int line = 0;
  auto status = RunToStop([&] {
    line = __LINE__; CheckIo();
  });
  EXPECT_EQ(status, 106);
  // A call from a file that is no code unit of the programs has unit 0.
  EXPECT_EQ(script.errorBox, ExpectedMessage(106, 0, line));
  // The console keeps its title and never turns inactive.
  EXPECT_EQ(script.title, "/usr/bin/test-program");
  EXPECT_EQ(script.log, (std::vector<std::string>{"open", "box:" + script.errorBox, "exit:106"}));
  EXPECT_EQ(stop.pendingIoError, 0);  // reset before the end action ran
}

TEST_F(Stop, OrderlyEndTurnsTheConsoleInactiveAndHolds) {
  WriteText("done");
  auto status = RunToStop([] { ProgramEnd(0); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(script.log, (std::vector<std::string>{"open", "title:(Inactive /usr/bin/test-program)",
                                                  "hold", "exit:0"}));
  EXPECT_FALSE(console.breakKeysActive);
  EXPECT_EQ(ScreenText(0), "done");
  EXPECT_TRUE(script.errorBox.empty());
}

TEST_F(Stop, EndActionsRunOnceAndBeforeTheBox) {
  WriteText("x");
  stop.pendingIoError = 106;
  auto status = RunToStop([] { RunErrorStop(205, CallPlace::Here()); });
  EXPECT_EQ(status, 205);
  EXPECT_EQ(stop.endActionCount, 0u);
  EXPECT_EQ(stop.pendingIoError, 0);
  EXPECT_EQ(script.log.back(), "exit:205");
}

TEST_F(Stop, ExitStatusIsTheLowEightBitsOfTheStopCode) {
  auto status = RunToStop([] { ProgramEnd(0x1234); });
  EXPECT_EQ(status, 0x34);
  EXPECT_EQ(stop.stopCode, 0x1234);
}

// Text the platform held back and could not write at the end: the console
// went away before the end, which an orderly end reports as the user's
// close; a stop that already has a status of its own keeps it.
TEST_F(Stop, ALastWriteThatFailsTurnsOnlyAnOrderlyEndInto255) {
  struct Case {
    const char* name;
    bool lastWriteFails;
    void (*end)();
    int status;
    const char* beforeExit;  // the stop's last step before the exit
  };
  const Case cases[] = {
      {"orderly end, text written", false, [] { ProgramEnd(0); }, 0, "hold"},
      {"orderly end, text lost", true, [] { ProgramEnd(0); }, 255, "hold"},
      {"a code whose low eight bits are 0, text lost", true, [] { ProgramEnd(0x100); }, 255, "hold"},
      {"orderly end with a code, text lost", true, [] { ProgramEnd(7); }, 7, "hold"},
      {"error stop, text lost", true, [] { RunErrorStop(106, CallPlace::Here()); }, 106, "box:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptReset();
    ConsoleStartUp(ScriptedPlatform());
    script.lastWriteFails = c.lastWriteFails;
    WriteText("done");
    EXPECT_EQ(RunToStop(c.end), c.status);
    // The end itself is as it always is, the exit last.
    ASSERT_GE(script.log.size(), 2u);
    EXPECT_EQ(script.log.back(), "exit:" + std::to_string(c.status));
    const std::string& before = script.log[script.log.size() - 2];
    EXPECT_TRUE(before.starts_with(c.beforeExit)) << before;
  }
}

TEST_F(Stop, AProgramThatNeverWroteShowsNoConsoleAndWaitsForNothing) {
  auto status = RunToStop([] { ProgramEnd(0); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(script.log, (std::vector<std::string>{"exit:0"}));
}

struct BreakCase {
  const char* name;
  void (*breakIt)();
};

TEST_F(Stop, BreakKeysDuringAReadEndWithAnInactiveConsole) {
  const BreakCase cases[] = {
      {"Ctrl+C", [] { ScriptType("1\x03" "2\r"); }},
      {"Ctrl+Break", [] { ScriptBreak(); }},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptReset();
    ConsoleStartUp(ScriptedPlatform());
    WriteText("Prompt  ");
    c.breakIt();
    bool nextStatementRan = false;
    auto status = RunToStop([&] {
      ReadIntegerLine();
      nextStatementRan = true;
    });
    EXPECT_EQ(status, 255);
    EXPECT_FALSE(nextStatementRan);
    EXPECT_EQ(script.title, "(Inactive /usr/bin/test-program)");
    EXPECT_EQ(script.log.back(), "exit:255");
    EXPECT_EQ(script.log[script.log.size() - 2], "hold");
    EXPECT_TRUE(script.errorBox.empty());
    EXPECT_FALSE(script.inputCursorShown);
  }
}

TEST_F(Stop, ABreakDuringOutputStopsTheWrite) {
  ScriptBreak(ScriptWhen::anyPoll);
  auto status = RunToStop([] { WriteText(std::string(300, 'x')); });
  EXPECT_EQ(status, 255);
  ASSERT_EQ(script.handOvers.size(), 1u);
  EXPECT_EQ(script.handOvers[0].size(), 128u);
}

TEST_F(Stop, CloseDuringAReadEndsAtOnceWithoutInactiveConsole) {
  WriteText("Prompt  ");
  ScriptType("12");
  ScriptClose();
  auto status = RunToStop([] { ReadIntegerLine(); });
  EXPECT_EQ(status, 255);
  EXPECT_EQ(script.log, (std::vector<std::string>{"open", "exit:255"}));
  EXPECT_FALSE(console.consoleShown);
}

TEST_F(Stop, NoMemoryForTheScreenIsError203AtTheOpening) {
  script.openFails = true;
  auto status = RunToStop([] { WriteText("x"); });
  EXPECT_EQ(status, 203);
  EXPECT_EQ(script.errorBox.substr(0, 25), "Runtime error 203 at 0002");
  EXPECT_TRUE(script.handOvers.empty());
}

TEST(StartUp, FailingServicesEndWith255AndNothingElse) {
  ScriptReset();
  script.startUpFails = true;
  int status = -1;
  try {
    ConsoleStartUp(ScriptedPlatform());
  } catch (const ScriptExit& exit) {
    status = exit.status;
  }
  EXPECT_EQ(status, 255);
  EXPECT_EQ(script.log, (std::vector<std::string>{"exit:255"}));
}

struct TitleCase {
  std::string path;
  std::string title;
};

TEST(StartUp, TheStartTitleIsThePathCutTo79WithoutControlCharacters) {
  const TitleCase cases[] = {
      {"/usr/bin/timesdrill", "/usr/bin/timesdrill"},
      {"/tmp/a\x1b]0;evil\x07" "b", "/tmp/a]0;evilb"},
      // The first and the last of the control characters, and DEL; a blank stays.
      {"/tmp/\x01u\x1f" "s\x7f" "d e", "/tmp/usd e"},
      {"/" + std::string(100, 'p'), "/" + std::string(78, 'p')},
      // A two-byte character that the cut would split is left out whole.
      {"/" + std::string(77, 'p') + "\xC3\xA9z", "/" + std::string(77, 'p')},
      {"/" + std::string(76, 'p') + "\xC3\xA9z", "/" + std::string(76, 'p') + "\xC3\xA9"},
  };
  for (const TitleCase& c : cases) {
    ScriptReset();
    script.executablePath = c.path;
    ConsoleStartUp(ScriptedPlatform());
    EXPECT_EQ(std::string(console.startTitle, console.startTitleLength), c.title);
  }
}

TEST(PlaceOf, NumbersTheCodeUnitsAndTakesTheLine) {
  auto place = PlaceOf(CallPlace::Here());
  EXPECT_EQ(place.unit, 0);
  EXPECT_EQ(place.offset, __LINE__ - 2);
  EXPECT_EQ(CodeUnitOf("/src/timesdrill/timesdrill.cpp"), 1);
  EXPECT_EQ(CodeUnitOf("console/core.cpp"), 2);
  EXPECT_EQ(CodeUnitOf("/src/quadsolve/realtext.cpp"), 3);
  // Only whole path components count.
  EXPECT_EQ(CodeUnitOf("/src/myconsole/core.cpp"), 0);
}

// A source file that calls a check, a stop or a real operation makes fail
// places, so it must have its unit: the console 2, the real-number
// operations 3, the program bodies 1. A file moved or added without one
// fails here.
TEST(PlaceOf, EverySourceThatCanFailHasItsUnit) {
  namespace fs = std::filesystem;
  const char* calls[] = {"CheckIo(",      "RunErrorStop(", "RealAdd(",        "RealSubtract(",
                         "RealMultiply(", "RealDivide(",   "RealSquareRoot(", "ConsoleOpen("};
  int failing = 0;
  for (const char* folder : {"console", "quadsolve", "timesdrill"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(PROJECT_SOURCE_DIR) / folder)) {
      const fs::path& path = entry.path();
      std::string relative = fs::relative(path, PROJECT_SOURCE_DIR).generic_string();
      if (!entry.is_regular_file() || relative.find("/tests/") != std::string::npos) continue;
      if (path.extension() != ".cpp" && path.extension() != ".h") continue;
      // The dialogue's headers only declare the operations and the place type.
      if (relative == "console/console.h" || relative == "console/console_state.h" ||
          relative == "console/call_place.h") {
        continue;
      }
      std::ifstream file(path);
      std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      // The dialogue's own sources run inside the statement that may stop,
      // so each has its unit whether or not it makes a fail place today.
      bool canFail = path.parent_path() == fs::path(PROJECT_SOURCE_DIR) / "console";
      for (const char* call : calls) canFail = canFail || text.find(call) != std::string::npos;
      if (!canFail) continue;
      ++failing;
      int expected = relative.starts_with("console/")          ? 2
                     : relative.starts_with("quadsolve/real")  ? 3
                                                               : 1;
      EXPECT_EQ(CodeUnitOf(path.string()), expected) << relative;
    }
  }
  EXPECT_GE(failing, 6) << "the walk found too few sources: is PROJECT_SOURCE_DIR right?";
}

}  // namespace
