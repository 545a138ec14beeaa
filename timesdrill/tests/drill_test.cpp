// The drill's generator and its whole dialogue on the scripted console.
#include <string>

#include "tests/support/scripted_fixture.h"
#include "timesdrill/timesdrill.h"

namespace {

// One clock reading traced through the generator: the seed it packs into, the seed after the first
// and second draw, and the factor each draw gives.
struct GeneratorCase {
  ClockReading clock;
  std::uint32_t seed, firstStep, secondStep;
  int factor1, factor2;
};

// The seed holds seconds, hundredths, hour and minute from the top byte down, so 9:30:00.00 gives
// 0000091E. The first step leaves 3DA3A597; its high half 3DA3 is 15779, 15779 x 99 / 65536 is
// 23.8, and 23 + 1 poses 24.
TEST(Generator, WorkedExamples) {
  const GeneratorCase cases[] = {
      {{9, 30, 0, 0}, 0x0000091E, 0x3DA3A597, 0x7A4C17F4, 24, 48},
      {{8, 5, 45, 50}, 0x2D320805, 0x1644BC1A, 0x91251483, 9, 57},
      {{0, 0, 0, 0}, 0x00000000, 0x00000001, 0x08088406, 1, 4},
      {{23, 59, 59, 99}, 0x3B63173B, 0xD2C1E028, 0x569E00C9, 82, 34},
  };
  for (const GeneratorCase& c : cases) {
    SCOPED_TRACE(c.seed);
    ScriptReset();
    // The reading has to be in the script before SeedFromClock packs it into the seed.
    script.clock = c.clock;
    ConsoleStartUp(ScriptedPlatform());
    SeedFromClock();
    EXPECT_EQ(drill.randomSeed, c.seed);
    EXPECT_EQ(RandomBelow(99) + 1, c.factor1);
    EXPECT_EQ(drill.randomSeed, c.firstStep);
    EXPECT_EQ(RandomBelow(99) + 1, c.factor2);
    EXPECT_EQ(drill.randomSeed, c.secondStep);
  }
}

// The program poses the factors that the clock reading gives and, for a
// wrong answer, names their product.
TEST(Generator, TheProgramPosesTheDrawnFactorsAndTheirProduct) {
  struct PosedCase {
    ClockReading clock;
    int factor1, factor2, product;
  };
  const PosedCase cases[] = {
      {{9, 30, 0, 0}, 24, 48, 1152},
      {{8, 5, 45, 50}, 9, 57, 513},
      {{23, 59, 59, 99}, 82, 34, 2788},
  };
  for (const PosedCase& c : cases) {
    SCOPED_TRACE(c.product);
    ScriptReset();
    script.clock = c.clock;
    ConsoleStartUp(ScriptedPlatform());
    // The answer 1 is wrong for all three products, so the line naming the product appears on row
    // 5.
    ScriptType("1\r");
    try {
      RunTimesDrill();
    } catch (const ScriptExit&) {
    }
    // The four blanks are fixed text, not padding to a width: 9 shows as four blanks and one
    // digit.
    EXPECT_EQ(ScreenText(0), "    " + std::to_string(c.factor1));
    EXPECT_EQ(ScreenText(1), "X   " + std::to_string(c.factor2));
    EXPECT_EQ(ScreenText(5), "The correct answer should be    " + std::to_string(c.product));
  }
}

TEST(Generator, ResultIsTheHighHalfOfTheProduct) {
  drill.randomSeed = 0xFFFFFFFF;
  // (2^32 - 1) x 134775813 + 1 is F7F77BFC modulo 2^32; its high half F7F7
  // is 63479, and 63479 x 1000 / 65536 is 968.6.
  EXPECT_EQ(RandomBelow(1000), 968);
  EXPECT_EQ(drill.randomSeed, 0xF7F77BFCu);
  // A range of 0 or 1 leaves 0 as the only result, whatever the seed.
  EXPECT_EQ(RandomBelow(0), 0);
  EXPECT_EQ(RandomBelow(1), 0);
}

TEST(Generator, EveryFactorLiesFrom1To99) {
  // Every hundredth of one minute of seconds, and every hour and minute at
  // one second, covers both halves of the seed.
  int lowest = 100, highest = 0;
  // Two draws per seed, as the program takes two factors from one clock reading.
  auto draw = [&](std::uint32_t seed) {
    drill.randomSeed = seed;
    for (int i = 0; i < 2; ++i) {
      int factor = RandomBelow(99) + 1;
      lowest = std::min(lowest, factor);
      highest = std::max(highest, factor);
    }
  };
  // The low byte runs to 255, past the 99 hundredths of a real clock, so the loop covers more
  // seeds than a reading can give.
  for (std::uint32_t s = 0; s < 60 * 256; ++s) draw(s << 16);
  for (std::uint32_t hm = 0; hm < 24 * 256; ++hm) draw(hm);
  EXPECT_EQ(lowest, 1);
  EXPECT_EQ(highest, 99);
}

class Dialogue : public ScriptedConsole {
 protected:
  // Runs the whole program at the given clock with the typed lines.
  int Run(ClockReading clock, const std::string& typed) {
    script.clock = clock;
    if (!typed.empty()) ScriptType(typed);
    auto status = RunToStop([] { RunTimesDrill(); });
    // A run that reports no exit status becomes -1, which matches none of the expected statuses.
    return status.value_or(-1);
  }
};

TEST_F(Dialogue, RightAnswer) {
  EXPECT_EQ(Run({9, 30, 0, 0}, "1152\r"), 0);
  EXPECT_EQ(Screen(6), "    24|X   48|_________|1152|You are correct!|");
  EXPECT_EQ(script.title, "(Inactive /usr/bin/test-program)");
  EXPECT_EQ(script.log.back(), "exit:0");
}

TEST_F(Dialogue, WrongAnswer) {
  EXPECT_EQ(Run({8, 5, 45, 50}, "500\r"), 0);
  EXPECT_EQ(Screen(7),
            "    9|X   57|_________|500|Sorry,you are wrong.|"
            "The correct answer should be    513|");
}

TEST_F(Dialogue, AnswersCountByTheirLowSixteenBits) {
  // 75337 is 9801 + 65536 and -55735 is 9801 - 65536; $2649 is 9801 in hexadecimal.
  for (const char* typed : {"9801\r", "75337\r", "-55735\r", "$2649\r"}) {
    ScriptReset();
    ConsoleStartUp(ScriptedPlatform());
    EXPECT_EQ(Run({0, 2, 20, 98}, typed), 0);  // this reading poses 99 x 99
    EXPECT_EQ(ScreenText(0), "    99");
    EXPECT_EQ(ScreenText(4), "You are correct!") << typed;
  }
}

// Factors from 1 to 99 give products from 1 to 9801, so the low sixteen bits are never 0.
TEST_F(Dialogue, ZeroIsAlwaysWrong) {
  EXPECT_EQ(Run({0, 0, 0, 0}, "0\r"), 0);
  EXPECT_EQ(Screen(6), "    1|X   4|_________|0|Sorry,you are wrong.|The correct answer should be    4");
}

TEST_F(Dialogue, ABadAnswerStopsWith106AndNoVerdict) {
  EXPECT_EQ(Run({9, 30, 0, 0}, "11x2\r"), 106);
  EXPECT_EQ(Screen(5), "    24|X   48|_________|11x2|");
  EXPECT_EQ(script.errorBox.substr(0, 24), "Runtime error 106 at 000");
  // A runtime error ends the run without the inactive title that a normal end or a break leaves.
  EXPECT_EQ(script.title, "/usr/bin/test-program");
}

TEST_F(Dialogue, TheErrorPlaceIsTheProgramsCheckAfterTheRead) {
  EXPECT_EQ(Run({9, 30, 0, 0}, "x\r"), 106);
  // Unit 1 is the program body; the place is fixed for this one call.
  EXPECT_EQ(script.errorBox.substr(0, 26), "Runtime error 106 at 0001:");
  std::string first = script.errorBox;
  // A second run with other factors and another bad answer must report the identical place.
  ScriptReset();
  ConsoleStartUp(ScriptedPlatform());
  EXPECT_EQ(Run({8, 5, 45, 50}, "-\r"), 106);
  EXPECT_EQ(script.errorBox, first);
}

TEST_F(Dialogue, BreakDuringTheReadEndsWith255Inactive) {
  script.clock = {9, 30, 0, 0};
  // No Return follows the digits, so the read is still waiting when Ctrl+C arrives.
  ScriptType("11");
  ScriptType("\x03");
  auto status = RunToStop([] { RunTimesDrill(); });
  EXPECT_EQ(status, 255);
  EXPECT_EQ(Screen(5), "    24|X   48|_________|11|");
  EXPECT_EQ(script.title, "(Inactive /usr/bin/test-program)");
}

TEST_F(Dialogue, TheEndOfInputIsAnAnswerOfZero) {
  EXPECT_EQ(Run({9, 30, 0, 0}, ""), 0);
  // Nothing is echoed and no line is ended, so the verdict stands on row 3, where a typed answer
  // would be, instead of row 4.
  EXPECT_EQ(ScreenText(3), "Sorry,you are wrong.");
}

}  // namespace
