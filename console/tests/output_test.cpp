// Writing texts and integers: the field rule, the integer form, the hand-over
// of output and the screen it ends on.
#include <string>

#include "tests/support/scripted_fixture.h"

namespace {

using Output = ScriptedConsole;

// The width is 16 bits wide so that the table can reach -32768, the lowest width a caller can
// pass.
struct FieldCase {
  const char* text;
  std::int16_t width;
  const char* shown;
};

TEST_F(Output, TextFieldRule) {
  // Blanks go on the left up to the width: "abc" in 5 gets two. A width at or below the length
  // pads nothing and cuts nothing, and a negative one acts like 0. An empty text still fills its
  // field, so width 3 gives three blanks.
  const FieldCase cases[] = {
      {"abc", 5, "  abc"}, {"abc", 3, "abc"}, {"abc", 2, "abc"}, {"abc", 0, "abc"},
      {"abc", -1, "abc"},  {"abc", -32768, "abc"}, {"", 3, "   "},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " width " + std::to_string(c.width));
    script.handOvers.clear();
    WriteText(c.text, c.width);
    // ASSERT ends the test here, so the index below never reads an empty list.
    ASSERT_EQ(script.handOvers.size(), 1u);
    EXPECT_EQ(script.handOvers[0], c.shown);
  }
}

TEST_F(Output, EmptyTextShowsNothingAndOpensNothing) {
  // With neither text nor padding there is nothing to hand over, so the console stays unopened.
  WriteText("", 0);
  EXPECT_TRUE(script.handOvers.empty());
  EXPECT_FALSE(script.opened);
  EXPECT_EQ(script.screen.column, 0);
}

struct IntegerCase {
  std::int32_t value;
  std::int16_t width;
  const char* shown;
};

TEST_F(Output, IntegerTextForm) {
  // The lowest value is written as a difference because 2147483648 does not fit an int. Its text
  // has 11 characters, so width 12 adds one blank.
  const IntegerCase cases[] = {
      {0, 0, "0"},
      {-5, 4, "  -5"},
      {9801, 0, "9801"},
      {std::int16_t{-1}, 0, "-1"},
      {2147483647, 0, "2147483647"},
      {-2147483647 - 1, 0, "-2147483648"},
      {-2147483647 - 1, 12, " -2147483648"},
      {42, -32768, "42"},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.shown);
    script.handOvers.clear();
    WriteInteger(c.value, c.width);
    ASSERT_EQ(script.handOvers.size(), 1u);
    EXPECT_EQ(script.handOvers[0], c.shown);
  }
}

TEST_F(Output, LineEndIsCrLfAndOneNewLine) {
  WriteText("ab");
  WriteLineEnd();
  WriteText("c");
  EXPECT_EQ(script.handOvers.back(), "c");
  // Both characters travel in one hand-over, but the screen moves down once: CR starts the new
  // line and LF is ignored.
  EXPECT_EQ(script.handOvers[1], "\r\n");
  EXPECT_EQ(Screen(2), "ab|c");
  EXPECT_EQ(script.screen.line, 1);
  EXPECT_EQ(script.screen.column, 1);
}

TEST_F(Output, HandOverIsInRunsOf128WithAPollAfterEach) {
  // 300 characters split as 128 + 128 + 44, and the poll count must rise by the same three.
  std::string text(300, 'x');
  int pollsBefore = script.polls;
  WriteText(text, 0);
  ASSERT_EQ(script.handOvers.size(), 3u);
  EXPECT_EQ(script.handOvers[0].size(), 128u);
  EXPECT_EQ(script.handOvers[1].size(), 128u);
  EXPECT_EQ(script.handOvers[2].size(), 44u);
  EXPECT_EQ(script.polls - pollsBefore, 3);
}

TEST_F(Output, BlanksOfAWideFieldGoThroughTheSameBuffer) {
  // The field needs 200 - 3 = 197 blanks. The first 128 fill one run; the other 69 share the next
  // with the text.
  WriteText("end", 200);
  ASSERT_EQ(script.handOvers.size(), 2u);
  EXPECT_EQ(script.handOvers[0], std::string(128, ' '));
  EXPECT_EQ(script.handOvers[1], std::string(69, ' ') + "end");
}

TEST_F(Output, NothingIsWrittenWhileAnErrorIsPending) {
  // Set by hand, this is the state a failed number read leaves behind.
  stop.pendingIoError = 106;
  WriteText("text");
  WriteInteger(5);
  WriteLineEnd();
  EXPECT_TRUE(script.handOvers.empty());
  EXPECT_FALSE(script.opened);
}

TEST_F(Output, ConsoleOpensAtTheFirstOutputWithTheStartTitle) {
  EXPECT_FALSE(script.opened);
  WriteText("a");
  WriteText("b");
  EXPECT_EQ(script.openCount, 1);
  EXPECT_EQ(script.title, "/usr/bin/test-program");
}

TEST_F(Output, EightyCharactersAndALineEndLeaveAnEmptyLine) {
  WriteText(std::string(80, 'a'));
  WriteLineEnd();
  WriteText("next");
  EXPECT_EQ(Screen(3), std::string(80, 'a') + "||next");
}

TEST_F(Output, TwentyFourLinesFitTwentyFiveScroll) {
  for (int i = 1; i <= 24; ++i) {
    WriteText("line ");
    WriteInteger(i);
    WriteLineEnd();
  }
  EXPECT_EQ(ScreenText(0), "line 1");
  EXPECT_EQ(ScreenText(23), "line 24");
  EXPECT_EQ(script.screen.line, 24);
  EXPECT_EQ(script.screen.column, 0);

  WriteText("line 25");
  WriteLineEnd();
  EXPECT_EQ(ScreenText(0), "line 2");
  EXPECT_EQ(ScreenText(23), "line 25");
  EXPECT_EQ(ScreenText(24), "");
  EXPECT_EQ(script.screen.line, 24);
  EXPECT_EQ(script.screen.column, 0);
}

TEST_F(Output, ControlCharacterRules) {
  // LF and tab are dropped without moving the cursor, so the letters close up.
  WriteText("ab\ncd\tx");
  EXPECT_EQ(Screen(2), "abcdx|");
  WriteText("\ry");
  EXPECT_EQ(Screen(2), "abcdx|y");
  // The first Backspace removes the y; the other two find column 0 and do nothing, so z lands
  // where y stood.
  WriteText("\b\b\bz");
  EXPECT_EQ(Screen(2), "abcdx|z");
  WriteText("\a");
  EXPECT_EQ(script.beeps, 1);
  EXPECT_EQ(script.screen.column, 1);
}

// The alert sounds in its place among the characters, and the screen never
// gets the BEL itself.
TEST_F(Output, BellIsTheAlertInItsPlace) {
  struct BellCase {
    const char* text;
    int beeps;
    std::vector<std::string> drawn;
  };
  // Text is cut at the bells, and two bells in a row leave no empty run between them.
  const BellCase cases[] = {
      {"a\a\ab\a", 3, {"a", "b"}},
      {"ab\acd", 1, {"ab", "cd"}},
      {"\axyz", 1, {"xyz"}},
      {"p\aq\ars", 2, {"p", "q", "rs"}},
      {"\a", 1, {}},
      {"plain", 0, {"plain"}},
  };
  for (const BellCase& c : cases) {
    SCOPED_TRACE(c.drawn.empty() ? "a bell alone" : c.drawn.back());
    ScriptReset();
    ConsoleStartUp(ScriptedPlatform());
    WriteText(c.text);
    EXPECT_EQ(script.beeps, c.beeps);
    EXPECT_EQ(script.handOvers, c.drawn);
    std::string shown;
    for (const std::string& run : c.drawn) shown += run;
    EXPECT_EQ(ScreenText(0), shown);
  }
}

TEST(ScreenRules, BackspaceNeverLeavesItsLine) {
  ConsoleScreen screen;
  ScreenClear(screen);
  for (int i = 0; i < 80; ++i) ScreenPutChar(screen, 'w');
  EXPECT_EQ(screen.line, 1);
  EXPECT_EQ(screen.column, 0);
  // At column 0 there is nothing to remove on this line, and the w that ended the line above must
  // survive.
  EXPECT_EQ(ScreenPutChar(screen, 8), ScreenEffect::ignored);
  EXPECT_EQ(screen.line, 1);
  EXPECT_EQ(screen.cells[0][79], 'w');
}

TEST(ScreenRules, EffectsOfEachKindOfCharacter) {
  ConsoleScreen screen;
  ScreenClear(screen);
  EXPECT_EQ(ScreenPutChar(screen, 'a'), ScreenEffect::stored);
  EXPECT_EQ(ScreenPutChar(screen, 255), ScreenEffect::stored);
  EXPECT_EQ(ScreenPutChar(screen, 8), ScreenEffect::backSpace);
  // Two characters were stored, so Backspace steps from column 2 to 1 and blanks that cell.
  EXPECT_EQ(screen.cells[0][1], ' ');
  EXPECT_EQ(ScreenPutChar(screen, 7), ScreenEffect::beep);
  EXPECT_EQ(ScreenPutChar(screen, 13), ScreenEffect::newLine);
  for (std::uint8_t code : {0, 6, 9, 10, 12, 14, 26, 27, 31}) {
    EXPECT_EQ(ScreenPutChar(screen, code), ScreenEffect::ignored) << int{code};
  }
  EXPECT_EQ(screen.line, 1);
  EXPECT_EQ(screen.column, 0);
  for (int i = 0; i < 79; ++i) ScreenPutChar(screen, 'x');
  EXPECT_EQ(ScreenPutChar(screen, 'y'), ScreenEffect::storedWrapped);
  EXPECT_EQ(screen.line, 2);
}

}  // namespace
