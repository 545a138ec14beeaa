// The multiplication drill: one problem from the time of day, one answer.
#pragma once

#include <cstdint>

// The drill's generator state and program variables, all zero at start.
struct DrillState {
  std::uint32_t randomSeed;  // state of the linear congruential generator
  std::int16_t factor1;      // first factor, 1 to 99 once drawn
  std::int16_t factor2;      // second factor, 1 to 99 once drawn
  std::int16_t product;      // factor1 x factor2, 1 to 9801
  std::int16_t answer;       // the low 16 bits of the number the user typed
};

extern DrillState drill;

// Seeds the generator from one reading of the local time of day: seconds and
// hundredths in the high half, hours and minutes in the low half.
void SeedFromClock();

// Advances the generator one step and gives a number from 0 to n - 1.
std::uint16_t RandomBelow(std::uint16_t n);

// The program body: poses the problem, reads the answer, gives the verdict
// and ends the program. Never returns.
[[noreturn]] void RunTimesDrill();
