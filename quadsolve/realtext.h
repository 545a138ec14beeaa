// The text form of a Real6: its decimal digits, worked out with the Real6
// arithmetic itself from the stored bits, and the exponent and fixed forms
// that WriteReal puts into a field.
#pragma once

#include <cstdint>
#include <string>

#include "quadsolve/real6.h"

// 10^n for n from 0 to 38: the table entry for 10^(4 × (n div 4)), times ten
// (n mod 4) times.
Real6 PowerOfTen(int n);

// abs(x) ≈ d1.d2d3…d12 × 10^k, the digits truncated, not rounded.
struct RealDigits {
  std::uint8_t digits[12];  // d1 to d12, each 0 to 9; twelve zeros for zero
  int k;                    // the decimal exponent, -39 to 38; 0 for zero
};

RealDigits DecimalDigits(Real6 x);

// The text of x, at most 52 characters. digitSpec (clamped to -11..11)
// negative: the exponent form with -digitSpec significant digits; zero or
// more: the fixed form with digitSpec decimals.
std::string FormatReal(Real6 x, int digitSpec);

// Writes value as a field of width. decimals zero or more selects the fixed
// form with that many decimals; negative selects the exponent form with
// width - 6 significant digits, at least 2 and at most 11.
void WriteReal(Real6 value, std::int16_t width, std::int16_t decimals);
