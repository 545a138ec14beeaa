// Real6 arithmetic against hand-checked figures: the stored form, the
// rounding steps that make results differ from the nearest value, the
// square root's iteration step by step, and the edges of the range.
#include "quadsolve/real6.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "quadsolve/tests/real6_support.h"

namespace {

const Real6 kZero{};
const Real6 kLargest = FromHex("FF FF FF FF FF 7F");
const Real6 kSmallest = FromHex("01 00 00 00 00 00");

TEST(Real6Stored, IntegersAndQuotientsHaveTheirStoredBytes) {
  struct Row {
    const char* what;
    Real6 value;
    const char* bytes;
  };
  const Row rows[] = {
      {"1", I(1), "81 00 00 00 00 00"},
      {"2", I(2), "82 00 00 00 00 00"},
      {"-1", I(-1), "81 00 00 00 00 80"},
      {"0.5", RealDivide(I(1), I(2)), "80 00 00 00 00 00"},
      {"-2.5", RealDivide(I(-5), I(2)), "82 00 00 00 00 A0"},
      {"10000", I(10000), "8E 00 00 00 40 1C"},
      {"-2^31", I(INT32_MIN), "A0 00 00 00 00 80"},
      {"2^31 - 1", I(INT32_MAX), "9F 00 FE FF FF 7F"},
      {"-32768", I(-32768), "90 00 00 00 00 80"},
      {"nearest to 1/3", RealDivide(I(1), I(3)), "7F AB AA AA AA 2A"},
      {"nearest to 0.1", RealDivide(I(1), I(10)), "7D CD CC CC CC 4C"},
      {"0", I(0), "00 00 00 00 00 00"},
  };
  for (const Row& row : rows) EXPECT_EQ(Hex(row.value), row.bytes) << row.what;
}

TEST(Real6Stored, BytesReadAsSignExponentAndFraction) {
  // value = (-1)^sign × (1 + f / 2^39) × 2^(e - 129), checked through the
  // significand m = 2^39 + f and m × 2^(e - 168).
  struct Row {
    const char* bytes;
    bool negative;
    int e;
    std::uint64_t m;
  };
  const Row rows[] = {
      {"81 00 00 00 00 00", false, 129, std::uint64_t{1} << 39},
      {"82 00 00 00 00 A0", true, 130, std::uint64_t{5} << 37},         // -2.5
      {"8E 00 00 00 40 1C", false, 142, std::uint64_t{10000} << 26},    // 10000
      {"FF FF FF FF FF 7F", false, 255, (std::uint64_t{1} << 40) - 1},  // the largest
      {"01 00 00 00 00 80", true, 1, std::uint64_t{1} << 39},           // -2^-128
      {"7F AB AA AA AA 2A", false, 127, 0xAAAAAAAAABu},                 // nearest to 1/3
  };
  for (const Row& row : rows) {
    const UnpackedReal6 u = UnpackReal6(FromHex(row.bytes));
    EXPECT_EQ(u.negative, row.negative) << row.bytes;
    EXPECT_EQ(u.e, row.e) << row.bytes;
    EXPECT_EQ(u.m, row.m) << row.bytes;
    EXPECT_EQ(Hex(PackReal6(u.negative, u.e, u.m)), row.bytes);
  }
  // An exponent byte of 0 is zero whatever the other bytes hold.
  EXPECT_EQ(UnpackReal6(FromHex("00 12 34 56 78 9A")).e, 0);
  EXPECT_EQ(UnpackReal6(FromHex("00 12 34 56 78 9A")).m, 0u);
}

TEST(Real6Stored, ZeroResultsAreSixZeroBytes) {
  EXPECT_EQ(Hex(RealSubtract(I(1), I(1))), "00 00 00 00 00 00");
  EXPECT_EQ(Hex(RealAdd(I(-7), I(7))), "00 00 00 00 00 00");
  EXPECT_EQ(Hex(RealMultiply(FromHex("00 12 34 56 78 9A"), I(3))), "00 00 00 00 00 00");
  EXPECT_EQ(Hex(RealDivide(FromHex("00 00 00 00 00 80"), I(3))), "00 00 00 00 00 00");
  EXPECT_EQ(Hex(RealAdd(FromHex("00 12 34 56 78 9A"), kZero)), "00 00 00 00 00 00");
}

TEST(Real6Add, ZeroOperandsLeaveTheOtherUnchanged) {
  const Real6 third = RealDivide(I(1), I(3));
  EXPECT_EQ(Hex(RealAdd(third, kZero)), Hex(third));
  EXPECT_EQ(Hex(RealAdd(kZero, third)), Hex(third));
  EXPECT_EQ(Hex(RealSubtract(third, kZero)), Hex(third));
  EXPECT_EQ(Hex(RealSubtract(kZero, third)), "7F AB AA AA AA AA");  // right negated
}

TEST(Real6Add, SignsAndCarries) {
  struct Row {
    Real6 left, right;
    const char* sum;
  };
  const Row rows[] = {
      {I(3), I(-2), "81 00 00 00 00 00"},  // equal exponent bytes, left larger
      {I(2), I(-3), "81 00 00 00 00 80"},  // equal exponent bytes, right larger
      {I(-3), I(2), "81 00 00 00 00 80"},
      {I(3), I(1), "83 00 00 00 00 00"},       // the carry out of 48 bits: 4
      {I(-100), I(-28), "88 00 00 00 00 80"},  // -128
      {I(32767), I(1), "90 00 00 00 00 00"},   // 32768
      {I(1), I(-32768), "8F 00 00 00 FE FF"},  // -32767
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Hex(RealAdd(row.left, row.right)), row.sum)
        << Hex(row.left) << " + " << Hex(row.right);
  }
}

TEST(Real6Add, ExponentDistanceFortyLeavesTheLargerUnchanged) {
  const Real6 oneHalfUnit = FromHex("59 00 00 00 00 00");  // 2^-40, half a unit of 1
  const Real6 oneUnit = FromHex("5A 00 00 00 00 00");      // 2^-39, one unit of 1
  EXPECT_EQ(Hex(RealAdd(I(1), oneHalfUnit)), "81 00 00 00 00 00");
  EXPECT_EQ(Hex(RealAdd(oneHalfUnit, I(1))), "81 00 00 00 00 00");
  EXPECT_EQ(Hex(RealSubtract(I(1), oneHalfUnit)), "81 00 00 00 00 00");
  EXPECT_EQ(Hex(RealAdd(I(1), oneUnit)), "81 01 00 00 00 00");
  // At distance 40 even an S of almost a whole unit is ignored; at 39 the
  // same significand adds its two units.
  EXPECT_EQ(Hex(RealAdd(I(1), FromHex("59 FF FF FF FF 7F"))), "81 00 00 00 00 00");
  EXPECT_EQ(Hex(RealAdd(I(1), FromHex("5A FF FF FF FF 7F"))), "81 02 00 00 00 00");
}

TEST(Real6Add, TheSmallerOperandIsTruncatedBeforeSubtraction) {
  const Real6 quotient = RealDivide(I(1), I(73));
  ASSERT_EQ(Hex(quotient), "7A 0E 1C 38 70 60");
  const Real6 difference = RealSubtract(I(32), quotient);
  EXPECT_EQ(Hex(difference), "85 FD F8 F1 E3 7F");
  // The exact difference 32 - q lies nearest to the value one unit lower.
  const UnpackedReal6 q = UnpackReal6(quotient);
  const int k = 134 - q.e;                                             // 32 has exponent byte 134
  const Uint128 exact = (Uint128{std::uint64_t{1} << 39} << k) - q.m;  // units of 2^(e_q - 168)
  EXPECT_EQ(Hex(NearestReal6(false, exact, 1, q.e - 168).value), "85 FC F8 F1 E3 7F");
}

TEST(Real6Add, UnderflowOfADifferenceIsZero) {
  // 2^-127 × (1.5 - 1) is 2^-128, the smallest value; 2^-128 × (1.5 - 1) is
  // below the range.
  EXPECT_EQ(Hex(RealSubtract(FromHex("02 00 00 00 00 40"), FromHex("02 00 00 00 00 00"))),
            "01 00 00 00 00 00");
  EXPECT_EQ(Hex(RealSubtract(FromHex("01 00 00 00 00 40"), kSmallest)), "00 00 00 00 00 00");
  EXPECT_EQ(Hex(RealSubtract(FromHex("01 01 00 00 00 00"), kSmallest)), "00 00 00 00 00 00");
  // The largest minus its neighbour is one unit of the top binade, far inside.
  EXPECT_EQ(Hex(RealSubtract(kLargest, FromHex("FF FE FF FF FF 7F"))), "D8 00 00 00 00 00");
}

TEST(Real6Multiply, ShortFactorLeavesOutOnePartialProduct) {
  const Real6 third = FromHex("7F AB AA AA AA 2A");
  const Real6 tenThousand = FromHex("8E 00 00 00 40 1C");
  // One unit below the nearest value 8C 56 55 55 55 50, in either order.
  EXPECT_EQ(Hex(RealMultiply(third, tenThousand)), "8C 55 55 55 55 50");
  EXPECT_EQ(Hex(RealMultiply(tenThousand, third)), "8C 55 55 55 55 50");
  const UnpackedReal6 a = UnpackReal6(third);
  const UnpackedReal6 b = UnpackReal6(tenThousand);
  EXPECT_EQ(Hex(NearestReal6(false, Uint128{a.m} * b.m, 1, a.e + b.e - 336).value),
            "8C 56 55 55 55 50");
}

TEST(Real6Multiply, ShortFactorShortfallDoublesWhenWIsShifted) {
  // (1 + 255 × 2^-39) × (2 - 2^-15): W lies 253.9 below the top 48 bits of
  // the exact product, and as its bit 47 is clear the shift doubles that to
  // almost two units: the result ends two units below the nearest value.
  const Real6 left = FromHex("81 FF 00 00 00 00");
  const Real6 shortFactor = FromHex("81 00 00 00 FF 7F");
  EXPECT_EQ(Hex(RealMultiply(left, shortFactor)), "81 FC 01 00 FF 7F");
  EXPECT_EQ(Hex(RealMultiply(shortFactor, left)), "81 FC 01 00 FF 7F");
  const UnpackedReal6 a = UnpackReal6(left);
  const UnpackedReal6 b = UnpackReal6(shortFactor);
  EXPECT_EQ(Hex(NearestReal6(false, Uint128{a.m} * b.m, 1, a.e + b.e - 336).value),
            "81 FE 01 00 FF 7F");
}

TEST(Real6Multiply, ShortFactorsWithNoLowByteAreExact) {
  // 2, 10, 100 and 1000 have significands whose top 16 bits end in a zero
  // byte: nothing is left out, and the product is the nearest value.
  const Real6 third = FromHex("7F AB AA AA AA 2A");
  const UnpackedReal6 a = UnpackReal6(third);
  for (std::int32_t factor : {2, 10, 100, 1000}) {
    const UnpackedReal6 b = UnpackReal6(I(factor));
    const Reference nearest = NearestReal6(false, Uint128{a.m} * b.m, 1, a.e + b.e - 336);
    EXPECT_EQ(Hex(RealMultiply(third, I(factor))), Hex(nearest.value)) << factor;
    EXPECT_EQ(Hex(RealMultiply(I(factor), third)), Hex(nearest.value)) << factor;
  }
  // Two short factors: 10^4 × 10^4 is 10^8 exactly.
  EXPECT_EQ(Hex(RealMultiply(I(10000), I(10000))), "9B 00 00 20 BC 3E");
  EXPECT_EQ(Hex(RealMultiply(I(-3), I(7))), "85 00 00 00 00 A8");  // -21
}

// Two significands whose product lies just below 2^79: W needs the shift by
// one, after which the rounding carries out of the 48 bits.
constexpr std::uint64_t kCarryLeft = 0xD1E6C3F339;
constexpr std::uint64_t kCarryRight = 0x9C1C82EE08;

TEST(Real6Multiply, RoundingCarryAtTheEdgesOfTheRange) {
  struct Row {
    int eLeft, eRight;
    const char* product;
  };
  const Row rows[] = {
      {0x80, 0x81, "81 00 00 00 00 00"},  // rounds up to 1 exactly
      {0x40, 0x41, "01 00 00 00 00 00"},  // provisional E 0, lifted to 1 by the carry
      {0x40, 0x40, "00 00 00 00 00 00"},  // provisional E -1: zero, no error
      {0xFF, 0x80, "FF 00 00 00 00 00"},  // 2^126, inside the range
  };
  for (const Row& row : rows) {
    const Real6 left = Make(false, row.eLeft, kCarryLeft);
    const Real6 right = Make(false, row.eRight, kCarryRight);
    EXPECT_EQ(Hex(RealMultiply(left, right)), row.product) << row.eLeft << " " << row.eRight;
  }
}

TEST(Real6Multiply, UnderflowIsZero) {
  EXPECT_EQ(Hex(RealMultiply(kSmallest, RealDivide(I(1), I(2)))), "00 00 00 00 00 00");
  EXPECT_EQ(Hex(RealMultiply(kSmallest, kSmallest)), "00 00 00 00 00 00");
  EXPECT_EQ(Hex(RealMultiply(kSmallest, I(-1))), "01 00 00 00 00 80");
  // An exponent that comes to exactly 0 is zero as well, whatever the sign
  // and the fraction that the product had.
  EXPECT_EQ(Hex(RealMultiply(FromHex("01 00 00 00 00 40"), RealDivide(I(-1), I(2)))),
            "00 00 00 00 00 00");
  EXPECT_EQ(Hex(RealDivide(FromHex("01 00 00 00 00 C0"), I(3))), "00 00 00 00 00 00");
}

TEST(Real6Divide, QuotientsRoundOnTheirOneRoundingBit) {
  struct Row {
    std::int32_t left, right;
    const char* quotient;
  };
  const Row rows[] = {
      {1, 3, "7F AB AA AA AA 2A"},      {-2, 3, "80 AB AA AA AA AA"},
      {1, 10, "7D CD CC CC CC 4C"},     {1, 73, "7A 0E 1C 38 70 60"},
      {1, 7272, "74 DB 09 91 31 10"},   {123456, 1000, "87 FE D4 78 E9 76"},
      {1, 100000, "70 1B 47 AC C5 27"}, {-5, -2, "82 00 00 00 00 20"},
      {0, -5, "00 00 00 00 00 00"},     {7, 7, "81 00 00 00 00 00"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Hex(RealDivide(I(row.left), I(row.right))), row.quotient)
        << row.left << " / " << row.right;
  }
}

TEST(Real6Divide, AtTheEdgesOfTheRange) {
  EXPECT_EQ(Hex(RealDivide(kSmallest, kLargest)), "00 00 00 00 00 00");
  EXPECT_EQ(Hex(RealDivide(kSmallest, I(2))), "00 00 00 00 00 00");
  EXPECT_EQ(Hex(RealDivide(FromHex("02 00 00 00 00 00"), I(-2))), "01 00 00 00 00 80");
  EXPECT_EQ(Hex(RealDivide(kLargest, I(1))), Hex(kLargest));
  EXPECT_EQ(Hex(RealDivide(kLargest, kLargest)), "81 00 00 00 00 00");
  EXPECT_EQ(Hex(RealDivide(kLargest, I(-2))), "FE FF FF FF FF FF");
}

TEST(Real6TimesTen, TenTimesTheMagnitudeRoundedToNearest) {
  struct Row {
    Real6 y;
    const char* product;
  };
  const Row rows[] = {
      {I(1), "84 00 00 00 00 20"},
      {I(-1), "84 00 00 00 00 20"},                         // always positive
      {I(2), "85 00 00 00 00 20"},                          // W reaches 2^48 and is shifted
      {FromHex("7D CD CC CC CC 4C"), "81 00 00 00 00 00"},  // nearest 0.1 rounds to 1
      {kZero, "00 00 00 00 00 00"},
      {FromHex("81 04 00 00 00 60"), "85 03 00 00 00 0C"},  // 17.5 and two and a half units: up
  };
  for (const Row& row : rows) EXPECT_EQ(Hex(RealTimesTen(row.y)), row.product) << Hex(row.y);
}

// The iteration of the square root, step by step: the estimates and the
// exponent bytes of their changes.
struct TraceStep {
  const char* y;
  int changeExponent;
};
struct Trace {
  std::int32_t x;
  const char* start;
  int threshold;
  std::vector<TraceStep> steps;
};

TEST(Real6SquareRoot, IteratesAsTraced) {
  const Trace traces[] = {
      {2,
       "81 00 00 00 00 00",
       109,
       {{"81 00 00 00 00 40", 128},
        {"81 56 55 55 55 35", 125},
        {"81 05 05 05 05 35", 120},
        {"81 FB 33 F3 04 35", 110},
        {"81 FA 33 F3 04 35", 90}}},
      {40,
       "83 00 00 00 00 20",
       111,
       {{"83 00 00 00 00 50", 129},
        {"83 76 62 27 76 4A", 126},
        {"83 AF C4 C2 62 4A", 120},
        {"83 D3 D6 C1 62 4A", 107}}},
  };
  for (const Trace& trace : traces) {
    SCOPED_TRACE(trace.x);
    const Real6 x = I(trace.x);
    const real6_detail::SquareRootStart start = real6_detail::RealSquareRootStart(x);
    EXPECT_EQ(Hex(start.y), trace.start);
    EXPECT_EQ(start.threshold, trace.threshold);
    Real6 y = start.y;
    for (std::size_t i = 0; i < trace.steps.size(); ++i) {
      const real6_detail::SquareRootStep step = real6_detail::RealSquareRootStep(x, y);
      EXPECT_EQ(Hex(step.next), trace.steps[i].y) << "step " << i + 1;
      EXPECT_EQ(step.change.bytes[0], trace.steps[i].changeExponent) << "step " << i + 1;
      // Only the last step's change falls below the threshold.
      EXPECT_EQ(step.change.bytes[0] < start.threshold, i + 1 == trace.steps.size());
      y = step.next;
    }
    EXPECT_EQ(Hex(RealSquareRoot(x)), trace.steps.back().y);
  }
}

TEST(Real6SquareRoot, StartHalvesTheExponentTowardsMinusInfinity) {
  struct Row {
    const char* x;
    int g;
  };
  const Row rows[] = {
      {"81 00 00 00 00 00", 128},  // e 129
      {"7F 00 00 00 00 00", 127},  // e 127
      {"80 00 00 00 00 00", 128}, {"01 00 00 00 00 00", 64}, {"FF FF FF FF FF 7F", 191},
  };
  for (const Row& row : rows) {
    const real6_detail::SquareRootStart start = real6_detail::RealSquareRootStart(FromHex(row.x));
    EXPECT_EQ(start.y.bytes[0], row.g) << row.x;
    EXPECT_EQ(start.threshold, row.g - 20) << row.x;
    // The significand is x's, the sign positive.
    EXPECT_EQ(UnpackReal6(start.y).m, UnpackReal6(FromHex(row.x)).m);
    EXPECT_FALSE(UnpackReal6(start.y).negative);
  }
}

TEST(Real6SquareRoot, ZeroOneAndSquares) {
  EXPECT_EQ(Hex(RealSquareRoot(kZero)), "00 00 00 00 00 00");
  EXPECT_EQ(Hex(RealSquareRoot(FromHex("00 00 00 00 00 80"))), "00 00 00 00 00 00");
  EXPECT_EQ(Hex(RealSquareRoot(I(1))), "81 00 00 00 00 00");
  EXPECT_EQ(Hex(RealSquareRoot(I(40))), "83 D3 D6 C1 62 4A");
  EXPECT_EQ(Hex(RealSquareRoot(I(4))), "82 00 00 00 00 00");
  EXPECT_EQ(Hex(RealSquareRoot(I(10000))), "87 00 00 00 00 48");  // 100
}

}  // namespace
