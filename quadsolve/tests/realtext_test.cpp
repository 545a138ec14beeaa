// The text form of Real6: the powers of ten, the twelve truncated digits,
// the exponent and fixed forms with their decimal rounding, WriteReal's
// field on the console, and the roots as the solver forms and writes them.
#include "quadsolve/realtext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_state.h"
#include "console/platform/scripted/scripted.h"
#include "quadsolve/real6.h"
#include "quadsolve/tests/real6_support.h"

namespace {

const Real6 kLargest = FromHex("FF FF FF FF FF 7F");
const Real6 kSmallest = FromHex("01 00 00 00 00 00");

Real6 Quotient(std::int32_t left, std::int32_t right) { return RealDivide(I(left), I(right)); }

// The nearest Real6 to 10^n, worked out exactly (10^38 fits in 128 bits).
Real6 NearestPowerOfTen(int n) {
  Uint128 power = 1;
  for (int i = 0; i < n; ++i) power *= 10;
  return NearestReal6(false, power, 1, 0).value;
}

TEST(PowerOfTen, TableEntriesAreTheNearestValues) {
  const char* const table[] = {
      "81 00 00 00 00 00", "8E 00 00 00 40 1C", "9B 00 00 20 BC 3E", "A8 00 10 A5 D4 68",
      "B6 04 BF C9 1B 0E", "C3 AC C5 EB 78 2D", "D0 CD CE 1B C2 53", "DE F9 78 39 3F 01",
      "EB 2B A8 AD C5 1D", "F8 C9 7B CE 97 40",
  };
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Hex(PowerOfTen(4 * i)), table[i]) << "10^" << 4 * i;
    EXPECT_EQ(Hex(NearestPowerOfTen(4 * i)), table[i]) << "10^" << 4 * i;
  }
}

TEST(PowerOfTen, BuiltPowersAreNearestExceptThree) {
  for (int n = 0; n <= 38; ++n) {
    const std::string built = Hex(PowerOfTen(n));
    if (n == 22) {
      EXPECT_EQ(built, "CA 6E 32 78 86 07");  // one unit below
      EXPECT_EQ(Hex(NearestPowerOfTen(n)), "CA 6F 32 78 86 07");
    } else if (n == 30) {
      EXPECT_EQ(built, "E4 05 CD C9 F2 49");  // one unit above
      EXPECT_EQ(Hex(NearestPowerOfTen(n)), "E4 04 CD C9 F2 49");
    } else if (n == 35) {
      EXPECT_EQ(built, "F5 3B 96 0B 13 1A");  // one unit above
      EXPECT_EQ(Hex(NearestPowerOfTen(n)), "F5 3A 96 0B 13 1A");
    } else {
      EXPECT_EQ(built, Hex(NearestPowerOfTen(n))) << "10^" << n;
    }
  }
}

TEST(DecimalDigits, TwelveTruncatedDigitsAndTheExponent) {
  struct Row {
    Real6 x;
    std::vector<int> digits;
    int k;
  };
  const Row rows[] = {
      {Real6{}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {I(1), {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {I(-2147483647 - 1), {2, 1, 4, 7, 4, 8, 3, 6, 4, 8, 0, 0}, 9},
      {kLargest, {1, 7, 0, 1, 4, 1, 1, 8, 3, 4, 6, 0}, 38},
      {kSmallest, {2, 9, 3, 8, 7, 3, 5, 8, 7, 7, 0, 5}, -39},  // estimate -39, scaled by 10^38
      {FromHex("84 FF FF FF FF 1F"), {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 8}, 0},  // y < 1 once
      {Quotient(2, 3), {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7}, -1},
      // The short factor of the scaling by 10^4 lowers the twelfth digit.
      {FromHex("74 DB 09 91 31 10"), {1, 3, 7, 5, 1, 3, 7, 5, 1, 3, 7, 4}, -4},
  };
  for (const Row& row : rows) {
    const RealDigits decimal = DecimalDigits(row.x);
    EXPECT_EQ(std::vector<int>(decimal.digits, decimal.digits + 12), row.digits) << Hex(row.x);
    EXPECT_EQ(decimal.k, row.k) << Hex(row.x);
  }
}

TEST(FormatReal, WorkedExamplesInSeventeenCharacters) {
  struct Row {
    const char* what;
    Real6 value;
    const char* bytes;
    const char* field;
  };
  const Row rows[] = {
      {"2", I(2), "82 00 00 00 00 00", " 2.0000000000E+00"},
      {"1", I(1), "81 00 00 00 00 00", " 1.0000000000E+00"},
      {"-1", I(-1), "81 00 00 00 00 80", "-1.0000000000E+00"},
      {"0.5", Quotient(1, 2), "80 00 00 00 00 00", " 5.0000000000E-01"},
      {"-0.5", Quotient(-1, 2), "80 00 00 00 00 80", "-5.0000000000E-01"},
      {"0", I(0), "00 00 00 00 00 00", " 0.0000000000E+00"},
      {"1/3", Quotient(1, 3), "7F AB AA AA AA 2A", " 3.3333333333E-01"},
      {"-2/3", Quotient(-2, 3), "80 AB AA AA AA AA", "-6.6666666667E-01"},
      {"sqrt 2", RealSquareRoot(I(2)), "81 FA 33 F3 04 35", " 1.4142135624E+00"},
      {"sqrt 2 / 2", RealDivide(RealSquareRoot(I(2)), I(2)), "80 FA 33 F3 04 35",
       " 7.0710678119E-01"},
      {"-2.5", Quotient(-5, 2), "82 00 00 00 00 A0", "-2.5000000000E+00"},
      {"123.456", Quotient(123456, 1000), "87 FE D4 78 E9 76", " 1.2345600000E+02"},
      {"0.00001", Quotient(1, 100000), "70 1B 47 AC C5 27", " 1.0000000000E-05"},
      {"1 - 1", RealSubtract(I(1), I(1)), "00 00 00 00 00 00", " 0.0000000000E+00"},
      {"-2^31", I(-2147483647 - 1), "A0 00 00 00 00 80", "-2.1474836480E+09"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Hex(row.value), row.bytes) << row.what;
    EXPECT_EQ(FormatReal(row.value, -11), row.field) << row.what;
  }
}

TEST(FormatReal, EdgesOfTheRangeAndTheCarryIntoTheExponent) {
  EXPECT_EQ(FormatReal(kLargest, -11), " 1.7014118346E+38");
  EXPECT_EQ(FormatReal(kSmallest, -11), " 2.9387358771E-39");
  EXPECT_EQ(FormatReal(FromHex("01 00 00 00 00 80"), -11), "-2.9387358771E-39");
  // 9.99999999998545…: every kept digit is a 9, so the walk leaves "1" and
  // the exponent grows by one.
  EXPECT_EQ(FormatReal(FromHex("84 FF FF FF FF 1F"), -11), " 1.0000000000E+01");
  EXPECT_EQ(FormatReal(FromHex("84 FF FF FF FF 1F"), -2), " 1.0E+01");
  // One significant digit has no point.
  EXPECT_EQ(FormatReal(Quotient(2, 3), -1), " 7E-01");
  // The sign follows the sign bit alone, also for a zero.
  EXPECT_EQ(FormatReal(FromHex("00 00 00 00 00 80"), -11), "-0.0000000000E+00");
  // digitSpec beyond -11 keeps 11 digits.
  EXPECT_EQ(FormatReal(Quotient(2, 3), -40), " 6.6666666667E-01");
}

TEST(FormatReal, TruncatedDigitsAndTheShortFactorReachTheText) {
  const Real6 x = Quotient(1, 7272);
  ASSERT_EQ(Hex(x), "74 DB 09 91 31 10");
  EXPECT_EQ(FormatReal(x, -11), " 1.3751375137E-04");
  // The exact value of x, truncated to twelve digits, ends in 5: rounded
  // exactly to eleven digits it would end in 8.
  const UnpackedReal6 u = UnpackReal6(x);
  Uint128 power = 1;
  for (int i = 0; i < 15; ++i) power *= 10;
  const Uint128 twelveDigits = (Uint128{u.m} * power) >> (168 - u.e);
  EXPECT_EQ(static_cast<std::uint64_t>(twelveDigits), 137513751375u);
}

// The eleven-digit exponent form of x = m × 2^(e - 168) given its decimal
// exponent k, worked out exactly: y, the Real6 nearest to x / 10^k, then y
// rounded to eleven digits, a half upwards. It is the text form's own rule
// wherever its y is x / 10^k with a single rounding: a quotient by 10^k
// always is, and a product by the short factor 10^-k is when m's low byte
// is zero, for then the short factor's product leaves nothing out.
std::string ExactExponentText(Real6 x, int k) {
  const UnpackedReal6 u = UnpackReal6(x);
  Uint128 power = 1;
  for (int i = 0; i < (k < 0 ? -k : k); ++i) power *= 10;
  const Real6 y = k >= 0 ? NearestReal6(false, u.m, power, u.e - 168).value
                         : NearestReal6(false, u.m * power, 1, u.e - 168).value;
  const UnpackedReal6 yu = UnpackReal6(y);
  // y × 10^10 = my × 10^10 / 2^s, rounded to an integer with a half upwards.
  const int s = 168 - yu.e;
  const Uint128 digits = (Uint128{yu.m} * 10'000'000'000u + (Uint128{1} << (s - 1))) >> s;
  EXPECT_TRUE(digits >= 10'000'000'000u && digits < 100'000'000'000u)
      << Hex(x) << " is not of the order of 10^" << k;
  const auto n = static_cast<unsigned long long>(digits);
  char text[48];
  std::snprintf(text, sizeof text, " %llu.%010lluE%c%02d", n / 10'000'000'000u,
                n % 10'000'000'000u, k < 0 ? '-' : '+', k < 0 ? -k : k);
  return text;
}

// A first guess of the decimal exponent one too high is put right by the
// step for y < 1, but y then comes from two roundings, and in these
// binades the last digit can move. The rows' texts were worked out apart,
// in exact fractions; the many values after them against the exact rule.
TEST(FormatReal, ElevenDigitsFollowTheValueWhereverTheExponentIsFirstGuessed) {
  struct Row {
    const char* x;
    const char* text;
  };
  const Row rows[] = {
      {"83 58 9B BB 34 75", " 7.6626871141E+00"}, {"83 AE FB 41 1B 5C", " 6.8783273616E+00"},
      {"86 2C 74 6A CB 55", " 5.3448648277E+01"}, {"86 66 B3 64 FB 26", " 4.1745501330E+01"},
      {"6F 00 1B DA A1 4F", " 6.1879227840E-06"}, {"6F 00 83 20 F1 2D", " 5.1838726502E-06"},
  };
  for (const Row& row : rows) {
    const Real6 x = FromHex(row.x);
    const int k = row.text[14] == '-' ? -std::stoi(row.text + 15) : std::stoi(row.text + 15);
    EXPECT_EQ(ExactExponentText(x, k), row.text) << row.x;
    EXPECT_EQ(FormatReal(x, -11), row.text) << row.x;
  }

  // Many values of the same binades: 4 to 8, 32 to 64 and 2^-18 to 2^-17.
  struct Binade {
    int e;
    int k;
    std::uint64_t fractionMask;  // the fraction bits a value may have
  };
  const Binade binades[] = {
      {131, 0, 0x7FFFFFFFFF}, {134, 1, 0x7FFFFFFFFF}, {111, -6, 0x7FFFFFFF00}};
  std::uint64_t state = 0x2545F4914F6CDD1D;
  for (const Binade& binade : binades) {
    int wrong = 0;
    for (int i = 0; i < 20000 && wrong < 5; ++i) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      const std::uint64_t m = (std::uint64_t{1} << 39) | ((state >> 20) & binade.fractionMask);
      const Real6 x = Make(false, binade.e, m);
      const std::string expected = ExactExponentText(x, binade.k);
      if (FormatReal(x, -11) != expected) {
        ++wrong;
        ADD_FAILURE() << Hex(x) << ": " << FormatReal(x, -11) << ", not " << expected;
      }
    }
  }
}

TEST(FormatReal, FixedForm) {
  struct Row {
    const char* what;
    Real6 value;
    int decimals;
    const char* text;
  };
  const Row rows[] = {
      {"-123.456", Quotient(-123456, 1000), 2, "-123.46"},
      {"nearest 0.005", Quotient(1, 200), 2, "0.01"},  // no digit kept, rounded up
      {"nearest 0.004", Quotient(1, 250), 2, "0.00"},
      {"99.96", Quotient(9996, 100), 1, "100.0"},
      {"2/3", Quotient(2, 3), 0, "1"},
      {"-0.0001", Quotient(-1, 10000), 2, "-0.00"},  // no digit, and the sign stays
      {"-1/3", Quotient(-1, 3), 3, "-0.333"},
      {"2/3", Quotient(2, 3), 12, "0.66666666667"},  // at most 11 decimals
      {"1000000", I(1000000), 0, "1000000"},
      {"0", I(0), 3, "0.000"},
      {"0", I(0), 0, "0"},
      {"-2.5", Quotient(-5, 2), 1, "-2.5"},
      {"largest", kLargest, 0, "170141183460000000000000000000000000000"},
      {"-largest", RealSubtract(Real6{}, kLargest), 11,
       "-170141183460000000000000000000000000000.00000000000"},  // the longest text, 52
  };
  for (const Row& row : rows) EXPECT_EQ(FormatReal(row.value, row.decimals), row.text) << row.what;
}

// WriteReal on the scripted console: what reaches the screen.
class WriteRealOnConsole : public testing::Test {
 protected:
  void SetUp() override {
    ScriptReset();
    ConsoleStartUp(ScriptedPlatform());
  }
  std::string HandedOver() const {
    std::string all;
    for (const std::string& text : script.handOvers) all += text;
    return all;
  }
};

TEST_F(WriteRealOnConsole, WidthChoosesTheDigitsWithNoDecimalsGiven) {
  struct Row {
    std::int16_t width;
    const char* field;
  };
  const Row rows[] = {
      {0, " 6.7E-01"},
      {5, " 6.7E-01"},
      {8, " 6.7E-01"},
      {-1, " 6.7E-01"},
      {-32768, " 6.7E-01"},  // 6 - width exceeds 16 bits and must not wrap
      {-32763, " 6.7E-01"},
      {9, " 6.67E-01"},
      {10, " 6.667E-01"},
      {16, " 6.666666667E-01"},
      {17, " 6.6666666667E-01"},
      {20, "    6.6666666667E-01"},  // three leading blanks, then the 17 characters
  };
  const Real6 twoThirds = Quotient(2, 3);
  for (const Row& row : rows) {
    SetUp();
    WriteReal(twoThirds, row.width, -1);
    EXPECT_EQ(HandedOver(), row.field) << row.width;
    EXPECT_EQ(ScreenText(0), row.field) << row.width;
  }
}

TEST_F(WriteRealOnConsole, WidestFieldIsBlanksThenSeventeenCharacters) {
  WriteReal(Quotient(-2, 3), 32767, -1);
  const std::string all = HandedOver();
  ASSERT_EQ(all.size(), 32767u);
  EXPECT_EQ(all.find_first_not_of(' '), 32767u - 17);
  EXPECT_EQ(all.substr(32767 - 17), "-6.6666666667E-01");
}

TEST_F(WriteRealOnConsole, DecimalsSelectTheFixedForm) {
  struct Row {
    Real6 value;
    std::int16_t width, decimals;
    const char* field;
  };
  const Row rows[] = {
      {Quotient(-123456, 1000), 10, 2, "   -123.46"},
      {Quotient(-123456, 1000), 3, 2, "-123.46"},  // never cut
      {I(1000000), 0, 0, "1000000"},
      {Quotient(2, 3), 0, 32767, "0.66666666667"},
      {Quotient(1, 3), 17, 0, "                0"},
  };
  for (const Row& row : rows) {
    SetUp();
    WriteReal(row.value, row.width, row.decimals);
    EXPECT_EQ(HandedOver(), row.field);
  }
}

TEST_F(WriteRealOnConsole, FollowsOtherTextOnTheLine) {
  WriteText("x =");
  WriteReal(Quotient(1, 3), 17, -1);
  EXPECT_EQ(ScreenText(0), "x = 3.3333333333E-01");
}

TEST_F(WriteRealOnConsole, NothingIsWrittenWhileAnErrorIsPending) {
  stop.pendingIoError = 106;
  WriteReal(I(1), 20, -1);
  WriteReal(I(1), 0, 2);
  EXPECT_TRUE(script.handOvers.empty());
  EXPECT_FALSE(script.opened);
  EXPECT_EQ(ScreenText(0), "");
  EXPECT_EQ(stop.pendingIoError, 106);
}

// The roots as the solver forms them: -b, d, 2 and a enter as integers, and
// both divisions are real divisions.
TEST(Roots, FormedAndWrittenAsTheSolverDoes) {
  struct Row {
    std::int16_t a, b, c, d;
    const char* root;  // nullptr where only the fields are known
    const char* x1;
    const char* x1Field;
    const char* x2;
    const char* x2Field;
  };
  const Row rows[] = {
      {1, -3, 2, 1, "81 00 00 00 00 00", "82 00 00 00 00 00", " 2.0000000000E+00",
       "81 00 00 00 00 00", " 1.0000000000E+00"},
      {2, 4, -3, 40, "83 D3 D6 C1 62 4A", "80 A6 AD 83 C5 14", " 5.8113883008E-01",
       "82 6A EB 60 31 A5", "-2.5811388301E+00"},
      {1, 1, -1, 5, nullptr, nullptr, " 6.1803398875E-01", nullptr, "-1.6180339888E+00"},
      {1, 181, 1, 32757, nullptr, nullptr, "-5.5250305450E-03", nullptr, "-1.8099447497E+02"},
      {2, -32768, 0, 0, nullptr, nullptr, "-8.1920000000E+03", nullptr, "-8.1920000000E+03"},
      {1, 2, 1, 0, nullptr, nullptr, "-1.0000000000E+00", nullptr, "-1.0000000000E+00"},
      {1, 0, 0, 0, nullptr, nullptr, " 0.0000000000E+00", nullptr, " 0.0000000000E+00"},
      {-1, 3, -2, 1, nullptr, nullptr, " 1.0000000000E+00", nullptr, " 2.0000000000E+00"},
      {1, 1, 0, 1, nullptr, nullptr, " 0.0000000000E+00", nullptr, "-1.0000000000E+00"},
  };
  const Real6 two = FromHex("82 00 00 00 00 00");
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.a << ", " << row.b << ", " << row.c);
    ASSERT_EQ(static_cast<std::int16_t>(row.b * row.b - 4 * row.a * row.c), row.d);
    const auto n = static_cast<std::int16_t>(-row.b);  // -(-32768) stays -32768 in 16 bits
    const Real6 r = RealSquareRoot(I(row.d));
    const Real6 x1 = RealDivide(RealDivide(RealAdd(I(n), r), two), I(row.a));
    const Real6 x2 = RealDivide(RealDivide(RealSubtract(I(n), r), two), I(row.a));
    if (row.root != nullptr) {
      EXPECT_EQ(Hex(r), row.root);
      EXPECT_EQ(Hex(x1), row.x1);
      EXPECT_EQ(Hex(x2), row.x2);
    }
    EXPECT_EQ(FormatReal(x1, -11), row.x1Field);
    EXPECT_EQ(FormatReal(x2, -11), row.x2Field);
  }
}

}  // namespace
