#include "quadsolve/realtext.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/console.h"

namespace {

// The nearest Real6 to each of 10^0, 10^4, … 10^36; the first five are exact.
constexpr Real6 kPowerTable[10] = {
    {{0x81, 0x00, 0x00, 0x00, 0x00, 0x00}}, {{0x8E, 0x00, 0x00, 0x00, 0x40, 0x1C}},
    {{0x9B, 0x00, 0x00, 0x20, 0xBC, 0x3E}}, {{0xA8, 0x00, 0x10, 0xA5, 0xD4, 0x68}},
    {{0xB6, 0x04, 0xBF, 0xC9, 0x1B, 0x0E}}, {{0xC3, 0xAC, 0xC5, 0xEB, 0x78, 0x2D}},
    {{0xD0, 0xCD, 0xCE, 0x1B, 0xC2, 0x53}}, {{0xDE, 0xF9, 0x78, 0x39, 0x3F, 0x01}},
    {{0xEB, 0x2B, 0xA8, 0xAD, 0xC5, 0x1D}}, {{0xF8, 0xC9, 0x7B, 0xCE, 0x97, 0x40}},
};

constexpr int kMostDigits = 11;  // significant digits a text can keep

// Every power from 10^0 to 10^38, each built once from the table by the
// rule of PowerOfTen, as the text form asks for them again and again.
struct PowersOfTen {
  Real6 power[39];
};

PowersOfTen BuildPowersOfTen() {
  PowersOfTen powers;
  for (int n = 0; n <= 38; ++n) {
    // The table entry for 10^(4 × (n div 4)), times ten (n mod 4) times.
    Real6 power = kPowerTable[n / 4];
    for (int i = 0; i < n % 4; ++i) power = RealTimesTen(power);
    powers.power[n] = power;
  }
  return powers;
}

const PowersOfTen& Powers() {
  static const PowersOfTen powers = BuildPowersOfTen();
  return powers;
}

}  // namespace

Real6 PowerOfTen(int n) { return Powers().power[n]; }

RealDigits DecimalDigits(Real6 x) {
  RealDigits result{};
  const UnpackedReal6 u = UnpackReal6(x);
  if (u.e == 0) return result;
  const Real6 magnitude = PackReal6(false, u.e, u.m);

  // A first estimate of log10 abs(x) from the exponent byte, rounded towards
  // minus infinity (the shift of a negative number is arithmetic).
  int k = ((u.e - 128) * 77 + 5) >> 8;
  if (k == -39) k = -38;  // 10^39 is beyond the range
  const Real6 y = k <= 0 ? RealMultiply(magnitude, Powers().power[-k])
                         : RealDivide(magnitude, Powers().power[k]);
  UnpackedReal6 yu = UnpackReal6(y);
  if (yu.e < 129) {  // y < 1: one more decimal place
    yu = UnpackReal6(RealTimesTen(y));
    --k;
  }

  // Now 1 <= y < 10. Y = y × 2^44 is an integer, as y has at most 39 fraction
  // bits; its digits come off the top one at a time.
  constexpr int kPoint = 44;
  constexpr std::uint64_t kFraction = (std::uint64_t{1} << kPoint) - 1;
  std::uint64_t Y = yu.m << (yu.e - 124);
  for (std::uint8_t& digit : result.digits) {
    digit = static_cast<std::uint8_t>(Y >> kPoint);
    Y = (Y & kFraction) * 10;
  }
  result.k = k;
  return result;
}

std::string FormatReal(Real6 x, int digitSpec) {
  digitSpec = std::clamp(digitSpec, -kMostDigits, kMostDigits);
  RealDigits decimal = DecimalDigits(x);
  int k = decimal.k;
  const bool exponentForm = digitSpec < 0;

  // The kept string, the first keptCount of the digits: the first n, rounded
  // on digit n + 1.
  std::uint8_t* const kept = decimal.digits;
  int n = exponentForm ? -digitSpec : digitSpec + k + 1;
  if (n > kMostDigits) n = kMostDigits;
  int keptCount = 0;
  if (n >= 0) {  // a fixed form with negative n keeps no digit and is not rounded
    keptCount = n;
    if (kept[n] >= 5) {
      // Add one unit from the last kept digit up; each 9 passed is removed.
      // Passing the first digit leaves the single digit 1, a power of ten up.
      for (;;) {
        if (keptCount == 0) {
          kept[0] = 1;
          keptCount = 1;
          ++k;
          break;
        }
        if (kept[keptCount - 1] < 9) {
          ++kept[keptCount - 1];
          break;
        }
        --keptCount;
      }
    }
  }

  // The text is built in place; its length follows from the form.
  const bool negative = UnpackReal6(x).negative;
  const int integerDigits = k < 0 ? 1 : k + 1;
  const std::size_t length = exponentForm
                                 ? static_cast<std::size_t>(n >= 2 ? n + 6 : 6)
                                 : static_cast<std::size_t>((negative ? 1 : 0) + integerDigits +
                                                            (digitSpec > 0 ? digitSpec + 1 : 0));
  std::string text(length, '0');
  std::size_t at = 0;
  // Digits beyond the kept string are zeros.
  int next = 0;
  auto putNextDigit = [&] {
    if (next < keptCount) text[at] = static_cast<char>('0' + kept[next++]);
    ++at;
  };

  if (exponentForm) {
    text[at++] = negative ? '-' : ' ';
    putNextDigit();
    if (n >= 2) {
      text[at++] = '.';
      for (int i = 1; i < n; ++i) putNextDigit();
    }
    text[at++] = 'E';
    text[at++] = k >= 0 ? '+' : '-';
    const int magnitude = k >= 0 ? k : -k;
    text[at++] = static_cast<char>('0' + magnitude / 10);
    text[at++] = static_cast<char>('0' + magnitude % 10);
  } else {
    if (negative) text[at++] = '-';
    if (k < 0) {
      ++at;  // a single 0
    } else {
      for (int i = 0; i <= k; ++i) putNextDigit();
    }
    if (digitSpec > 0) {
      text[at++] = '.';
      // When k < 0, the zeros of the places before the first digit.
      const int zeros = k < 0 ? std::min(-k - 1, digitSpec) : 0;
      at += static_cast<std::size_t>(zeros);
      for (int i = zeros; i < digitSpec; ++i) putNextDigit();
    }
  }
  return text;
}

void WriteReal(Real6 value, std::int16_t width, std::int16_t decimals) {
  int digitSpec = decimals;
  if (decimals < 0) {
    // In 32 bits, so that no width wraps round into a long text.
    const int fromWidth = 6 - std::int32_t{width};
    digitSpec = fromWidth <= -2 ? fromWidth : -2;
  }
  WriteText(FormatReal(value, digitSpec), width);
}
