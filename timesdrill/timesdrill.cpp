/*
 * Turns one clock reading into a seed, draws two factors from it and judges one typed answer, all
 * through the global drill state, so equal clock readings pose equal problems.
 */
#include "timesdrill/timesdrill.h"

#include "console/console.h"

DrillState drill;

void SeedFromClock() {
  ClockReading now = LocalTimeOfDay();
  std::uint32_t low = static_cast<std::uint32_t>(now.hour * 256 + now.minute);
  std::uint32_t high = static_cast<std::uint32_t>(now.second * 256 + now.hundredths);
  drill.randomSeed = (high << 16) | low;
}

std::uint16_t RandomBelow(std::uint16_t n) {
  drill.randomSeed = drill.randomSeed * 134775813u + 1u;  // modulo 2^32
  std::uint32_t h = drill.randomSeed >> 16;
  // Scales the top 16 bits of the state, so the result stays below n. At 09:30:00.00 the seed is
  // 2334, the step gives 1034134935, h is 15779, and 15779 * 99 >> 16 is 23, which makes factor1
  // 24.
  return static_cast<std::uint16_t>((h * n) >> 16);
}

void RunTimesDrill() {
  drill = DrillState{};
  SeedFromClock();
  drill.factor1 = static_cast<std::int16_t>(RandomBelow(99) + 1);
  drill.factor2 = static_cast<std::int16_t>(RandomBelow(99) + 1);
  drill.product = static_cast<std::int16_t>(drill.factor1 * drill.factor2);

  WriteText("    ");
  WriteInteger(drill.factor1);
  WriteLineEnd();
  CheckIo();

  WriteText("X   ");
  WriteInteger(drill.factor2);
  WriteLineEnd();
  CheckIo();

  WriteText("_________");
  WriteLineEnd();
  CheckIo();

  drill.answer = static_cast<std::int16_t>(ReadIntegerLine());
  CheckIo();

  if (drill.answer == static_cast<std::int16_t>(drill.factor1 * drill.factor2)) {
    WriteText("You are correct!");
    WriteLineEnd();
    CheckIo();
  } else {
    WriteText("Sorry,you are wrong.");
    WriteLineEnd();
    CheckIo();
    WriteText("The correct answer should be    ");
    WriteInteger(drill.product);
    WriteLineEnd();
    CheckIo();
  }

  // Both verdicts end with status 0; a wrong answer is not an error.
  ProgramEnd(0);
}
