// Reading one integer per typed line, and the line input under it.
#include <string>
#include <vector>

#include "tests/support/scripted_fixture.h"

namespace {

using Input = ScriptedConsole;

struct TypedLine {
  std::string typed;
  std::int32_t gives;
  bool fails;  // 106 is left pending
};

TEST_F(Input, TypedLinesAndWhatTheyGive) {
  const TypedLine cases[] = {
      {"42", 42, false},          {"  -7", -7, false},         {"+5", 5, false},
      {"$1F", 31, false},         {"$1f", 31, false},          {"-$1F", -31, false},
      {"007", 7, false},          {"-0", 0, false},            {"12 34", 12, false},
      {"12abc", 0, true},         {"1.5", 0, true},            {"1e3", 0, true},
      {"- 5", 0, true},           {"-", 0, true},              {"+", 0, true},
      {"$", 0, true},             {"--5", 0, true},            {"$-5", 0, true},
      {"5-", 0, true},            {"0x10", 0, true},           {"$G", 0, true},
      {"32767", 32767, false},    {"32768", 32768, false},     {"-32768", -32768, false},
      {"65535", 65535, false},    {"65536", 65536, false},     {"70000", 70000, false},
      {"-70000", -70000, false},  {"2147483647", 2147483647, false},
      {"2147483648", 0, true},    {"-2147483647", -2147483647, false},
      {"-2147483648", 0, true},   {"4294967295", 0, true},     {"$8000", 32768, false},
      {"$10000", 65536, false},   {"$FFFFFFFF", -1, false},    {"-$FFFFFFFF", 1, false},
      {"$80000000", -2147483647 - 1, false},                   {"$100000000", 0, true},
      {"$00000000FF", 255, false}, {"+-5", 0, true},           {"1,000", 0, true},
      {"12$", 0, true},           {"\xE9", 0, true},           {"7\xE9", 0, true},
      {std::string(33, '0') + "7", 0, false},                  {std::string(31, '0') + "12", 1, false},
      {std::string(30, '0') + "12x", 12, false},               {"3 4 5", 3, false},
  };
  for (const TypedLine& c : cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    ScriptReset();
    ConsoleStartUp(ScriptedPlatform());
    ScriptType(c.typed + "\r");
    std::int32_t result = ReadIntegerLine();
    EXPECT_EQ(result, c.gives);
    EXPECT_EQ(stop.pendingIoError, c.fails ? 106 : 0);
    EXPECT_EQ(ScreenText(0), c.typed);
  }
}

TEST_F(Input, LowSixteenBitsAreWhatTheProgramsStore) {
  const std::pair<const char*, std::int16_t> cases[] = {
      {"32768", -32768}, {"65535", -1}, {"65536", 0}, {"70000", 4464}, {"-70000", -4464},
      {"2147483647", -1}, {"-2147483647", 1}, {"$80000000", 0},
  };
  for (const auto& [typed, stored] : cases) {
    ScriptType(std::string(typed) + "\r");
    EXPECT_EQ(static_cast<std::int16_t>(ReadIntegerLine()), stored) << typed;
  }
}

TEST_F(Input, EmptyAndBlankLinesAreNoAnswer) {
  ScriptType("\r");
  ScriptType("   \r");
  ScriptType("8\r");
  EXPECT_EQ(ReadIntegerLine(), 8);
  EXPECT_EQ(Screen(4), "||8|");
  EXPECT_EQ(script.screen.line, 3);
  EXPECT_EQ(script.waits, 3);
}

TEST_F(Input, ALineEndingAtTheNumberIsNotWaitedPast) {
  ScriptType("5\r");
  ScriptType("6\r");
  EXPECT_EQ(ReadIntegerLine(), 5);
  EXPECT_EQ(script.waits, 1);
  EXPECT_EQ(console.readPosition, console.fillCount);
  EXPECT_EQ(ReadIntegerLine(), 6);
}

TEST_F(Input, TheRestOfALineNeverReachesTheNextRead) {
  ScriptType("3 4 5\r");
  ScriptType("9\r");
  EXPECT_EQ(ReadIntegerLine(), 3);
  EXPECT_EQ(ReadIntegerLine(), 9);
}

TEST_F(Input, ABadNumberLeavesTheRestOfItsLineUnread) {
  ScriptType("12abc 5\r");
  EXPECT_EQ(ReadIntegerLine(), 0);
  EXPECT_EQ(stop.pendingIoError, 106);
  EXPECT_EQ(console.readPosition, 5u);
  // While the error is pending a read gives 0 and takes nothing.
  EXPECT_EQ(ReadIntegerLine(), 0);
  EXPECT_EQ(console.readPosition, 5u);
  EXPECT_EQ(stop.pendingIoError, 106);
}

TEST_F(Input, BackspaceEditsTheLine) {
  ScriptType("12\b3\r");
  EXPECT_EQ(ReadIntegerLine(), 13);
  EXPECT_EQ(ScreenText(0), "13");

  ScriptType("\b\b9\r");  // nothing to remove on an empty line
  EXPECT_EQ(ReadIntegerLine(), 9);
  EXPECT_EQ(ScreenText(1), "9");
}

TEST_F(Input, BackspaceAfterAWrapLeavesTheScreenLineAbove) {
  ScriptType(std::string(79, ' ') + "7\b5\r");
  EXPECT_EQ(ReadIntegerLine(), 5);
  EXPECT_EQ(ScreenText(0), std::string(79, ' ') + "7");
  EXPECT_EQ(ScreenText(1), "5");
}

TEST_F(Input, ALineHoldsAtMost126Characters) {
  std::uint8_t buffer[kInputBufferSize];
  ScriptType(std::string(124, ' ') + "42" + "999\b1\r");
  std::size_t placed = ReadKeyboardLine(buffer, sizeof buffer);
  EXPECT_EQ(placed, 128u);
  EXPECT_EQ(buffer[124], '4');
  EXPECT_EQ(buffer[125], '1');  // the Backspace removed the 2, typing goes on
  EXPECT_EQ(buffer[126], 13);
  EXPECT_EQ(buffer[127], 10);
}

TEST_F(Input, KeysBeyondTheLineAreNeitherStoredNorEchoed) {
  ScriptType(std::string(124, ' ') + "42" + "999\r");
  EXPECT_EQ(ReadIntegerLine(), 42);
  EXPECT_EQ(ScreenText(1), std::string(44, ' ') + "42");
  EXPECT_EQ(console.fillCount, 128u);
}

TEST_F(Input, ControlKeysChangeNothing) {
  ScriptType(std::string("\t1\x1b" "2\x1a" "3\n\x01\x1f") + "\r");
  EXPECT_EQ(ReadIntegerLine(), 123);
  EXPECT_EQ(ScreenText(0), "123");
}

// A NUL is typed like the other control keys: it changes nothing on the
// line, ends no line and no input, and takes its place in the key queue.
TEST_F(Input, ANulKeyIsTypedAndIgnored) {
  struct NulCase {
    std::string typed;
    std::int32_t gives;
    const char* screen;  // the first three lines
  };
  const NulCase cases[] = {
      {std::string("\0" "5\r", 3), 5, "5||"},
      {std::string("4\0" "2\r", 4), 42, "42||"},
      {std::string("\0\r" "6\r", 4), 6, "|6|"},
  };
  for (const NulCase& c : cases) {
    SCOPED_TRACE(c.screen);
    ScriptReset();
    ConsoleStartUp(ScriptedPlatform());
    ScriptType(c.typed);
    EXPECT_EQ(ReadIntegerLine(), c.gives);
    EXPECT_EQ(stop.pendingIoError, 0);
    EXPECT_EQ(Screen(3), c.screen);
  }

  // The last place of a full queue goes to the NUL, so the 7 typed after
  // it is dropped: the line read is blank.
  ScriptReset();
  ConsoleStartUp(ScriptedPlatform());
  script.keyboard = true;
  ScriptType(std::string(kKeyQueueSize - 1, ' ') + '\0' + "7", ScriptWhen::anyPoll);
  WriteText("a");
  EXPECT_EQ(console.keyCount, kKeyQueueSize);
  ScriptEndInput();
  EXPECT_EQ(ReadIntegerLine(), 0);
  EXPECT_EQ(ScreenText(0), "a");
}

// 60 blanks wait when "12", Enter, "345" come: the queue has room for four.
TEST_F(Input, KeysTypedIntoAFullQueueAreDroppedAndPipedOnesWait) {
  struct Case {
    bool keyboard;
    std::int32_t secondAnswer;
  };
  for (Case c : {Case{true, 3}, Case{false, 345}}) {
    SCOPED_TRACE(c.keyboard ? "typed" : "piped");
    ScriptReset();
    ConsoleStartUp(ScriptedPlatform());
    script.keyboard = c.keyboard;
    ScriptType(std::string(60, ' '), ScriptWhen::anyPoll);
    WriteText("a");
    ScriptType("12\r345", ScriptWhen::anyPoll);
    WriteText("b");
    EXPECT_EQ(console.keyCount, 64u);
    EXPECT_EQ(ReadIntegerLine(), 12);
    ScriptType("\r");
    EXPECT_EQ(ReadIntegerLine(), c.secondAnswer);  // typed: the 4 and 5 found no room
  }
}

TEST_F(Input, CtrlCBreaksEvenWhenTheQueueIsFull) {
  script.keyboard = true;
  ScriptType(std::string(64, ' '), ScriptWhen::anyPoll);
  WriteText("a");
  ScriptType("9\x03", ScriptWhen::anyPoll);
  EXPECT_EQ(RunToStop([] { WriteText("b"); }), 255);
  EXPECT_EQ(console.keyCount, 64u);
}

TEST_F(Input, ALineTypedAheadIsEchoedAfterThePrompt) {
  ScriptType("42\r", ScriptWhen::anyPoll);
  WriteText("Answer  ");
  EXPECT_EQ(ScreenText(0), "Answer");
  EXPECT_EQ(ReadIntegerLine(), 42);
  EXPECT_EQ(ScreenText(0), "Answer  42");
  EXPECT_EQ(script.waits, 0);
}

TEST_F(Input, EndOfInputGivesZeroWithoutError) {
  ScriptEndInput();
  EXPECT_EQ(ReadIntegerLine(), 0);
  EXPECT_EQ(stop.pendingIoError, 0);
  int waits = script.waits;
  EXPECT_EQ(ReadIntegerLine(), 0);
  EXPECT_EQ(script.waits, waits);  // the source stays at its end: no wait
}

TEST_F(Input, InputEndingInsideALineEndsThatLine) {
  ScriptType("77");
  ScriptEndInput();
  EXPECT_EQ(ReadIntegerLine(), 77);
  EXPECT_EQ(stop.pendingIoError, 0);
  EXPECT_EQ(script.screen.line, 1);
  EXPECT_EQ(ReadIntegerLine(), 0);
}

TEST_F(Input, TheInputCursorShowsOnlyWhileAReadWaits) {
  WriteText("Prompt  ");
  EXPECT_FALSE(script.inputCursorShown);
  ScriptType("1");
  ScriptType("\r");
  EXPECT_EQ(ReadIntegerLine(), 1);
  EXPECT_EQ(script.inputCursorShows, 2);  // once for each wait
  EXPECT_FALSE(script.inputCursorShown);
}

TEST_F(Input, AReadOpensTheConsole) {
  ScriptType("1\r");
  ReadIntegerLine();
  EXPECT_EQ(script.openCount, 1);
  EXPECT_EQ(script.log.front(), "open");
}

// The scripted console with an echo of its own, as the terminal has: each
// piece of echo the line input hands over is kept, and drawn as text.
std::vector<std::string> echoPieces;
std::size_t keysLeftAtTheEnd;

void DrawEchoPiece(const std::uint8_t* codes, std::size_t count) {
  echoPieces.emplace_back(reinterpret_cast<const char*>(codes), count);
  ScriptedPlatform().drawText(codes, count);
}

void NoteKeysNotTaken(std::size_t count) { keysLeftAtTheEnd = count; }

const ConsolePlatform& EchoingPlatform() {
  static const ConsolePlatform platform = [] {
    ConsolePlatform echoing = ScriptedPlatform();
    echoing.drawEcho = DrawEchoPiece;
    echoing.keysNotTaken = NoteKeysNotTaken;
    return echoing;
  }();
  return platform;
}

struct Dialogue {
  std::vector<std::int32_t> answers;
  std::string handedOver;  // every character drawn, in order
  std::string screen;
};

// Lines typed ahead while the program writes, some of them wrapping around
// the end of the key queue's ring, with Backspace, control keys, a line
// too long and an input that ends inside a line.
Dialogue TypeAhead(const ConsolePlatform& platform) {
  ScriptReset();
  echoPieces.clear();
  ConsoleStartUp(platform);
  Dialogue dialogue;
  script.keyboard = true;
  ScriptType("\b12\x1b" "3\b\b4 5\r" "\t-6\r" + std::string(20, '0') + "\b\r" "7", ScriptWhen::anyPoll);
  WriteText("First  ");
  dialogue.answers.push_back(ReadIntegerLine());
  ScriptType("8\r" + std::string(27, '0') + "5\r", ScriptWhen::anyPoll);
  WriteText("Second  ");
  for (int i = 0; i < 4; ++i) dialogue.answers.push_back(ReadIntegerLine());
  script.keyboard = false;
  ScriptType(std::string(130, '0') + "\b\b\r");
  ScriptType("4");
  ScriptEndInput();
  dialogue.answers.push_back(ReadIntegerLine());
  dialogue.answers.push_back(ReadIntegerLine());
  EXPECT_EQ(stop.pendingIoError, 0);
  for (const std::string& piece : script.handOvers) dialogue.handedOver += piece;
  for (int line = 0; line < kScreenLines; ++line) dialogue.screen += ScreenText(line) + "|";
  return dialogue;
}

// Where the platform draws the echo itself, the line input hands it over a
// run of keys at a time; what the console shows is what the echo of one
// key at a time shows.
TEST_F(Input, AnEchoInRunsShowsWhatTheEchoOfEachKeyShows) {
  const Dialogue byKey = TypeAhead(ScriptedPlatform());
  const Dialogue byRun = TypeAhead(EchoingPlatform());
  const std::vector<std::int32_t> answers = {14, -6, 0, 78, 5, 0, 4};
  EXPECT_EQ(byKey.answers, answers);
  EXPECT_EQ(byRun.answers, answers);
  EXPECT_EQ(byRun.handedOver, byKey.handedOver);
  EXPECT_EQ(byRun.screen, byKey.screen);
  EXPECT_NE(byKey.screen.find("First  14 5|Second  -6|"), std::string::npos) << byKey.screen;
  bool aRun = false;
  for (const std::string& piece : echoPieces) aRun = aRun || piece.size() > 1;
  EXPECT_TRUE(aRun);
}

TEST_F(Input, ThePlatformIsToldOfTheKeysLeftAtTheEnd) {
  ScriptReset();
  ConsoleStartUp(EchoingPlatform());
  keysLeftAtTheEnd = 99;
  script.keyboard = true;
  ScriptType("1\r22\r3", ScriptWhen::anyPoll);
  WriteText("a");
  EXPECT_EQ(ReadIntegerLine(), 1);
  EXPECT_EQ(RunToStop([] { ProgramEnd(0); }), 0);
  EXPECT_EQ(keysLeftAtTheEnd, 4u);
}

TEST(IntegerFromText, RejectsAnEmptyToken) {
  std::int32_t value = 99;
  EXPECT_FALSE(IntegerFromText(nullptr, 0, value));
  EXPECT_EQ(value, 99);
}

}  // namespace
