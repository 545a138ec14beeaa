// Real6 over many generated operands: boundary exponents crossed with
// significand patterns, plus random ones, each result checked against an
// exact rational reference rounded as the rules round, and the printed
// digits read back exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/platform/scripted/scripted.h"
#include "quadsolve/real6.h"
#include "quadsolve/realtext.h"
#include "quadsolve/tests/real6_support.h"

namespace {

constexpr std::uint64_t kTop = std::uint64_t{1} << 39;  // the smallest significand
constexpr std::uint64_t kLimit = std::uint64_t{1} << 40;
constexpr int kMaxFailures = 10;  // a broken rule is shown by its first few operands

// What an operation gave: the number of the error it stopped with, or a value.
struct Outcome {
  int stop;  // 0 when it did not stop
  Real6 value;
};

// The scripted console, where a stop throws instead of ending the process,
// so that a generated overflow can be seen and compared.
class Real6Property : public testing::Test {
 protected:
  void SetUp() override { StartConsole(); }
  static void StartConsole() {
    ScriptReset();
    ConsoleStartUp(ScriptedPlatform());
  }
  template <typename Operation>
  static Outcome Run(Operation operation) {
    try {
      return {0, operation()};
    } catch (const ScriptExit& exit) {
      StartConsole();
      return {exit.status, Real6{}};
    }
  }
  // Records a mismatch, with the text that message() makes; false once
  // enough have been shown.
  template <typename Message>
  bool Check(bool same, Message message) {
    if (same) return true;
    ADD_FAILURE() << message();
    return ++failures < kMaxFailures;
  }
  int failures = 0;
};

bool SameBytes(Real6 a, Real6 b) { return std::equal(a.bytes, a.bytes + 6, b.bytes); }

std::string Show(const Outcome& outcome) {
  return outcome.stop != 0 ? "stop " + std::to_string(outcome.stop) : Hex(outcome.value);
}
std::string Show(const Reference& reference) {
  return reference.overflow ? "stop 205" : Hex(reference.value);
}
bool Matches(const Outcome& outcome, const Reference& reference) {
  if (reference.overflow) return outcome.stop == 205;
  return outcome.stop == 0 && SameBytes(outcome.value, reference.value);
}

Real6 Negated(Real6 x) {
  x.bytes[5] ^= 0x80;
  return x;
}

// The operands: boundary exponent bytes crossed with significand patterns,
// then random ones; signs at random.
std::vector<Real6> GeneratedOperands(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<std::uint64_t> significand(kTop, kLimit - 1);
  const int exponents[] = {1,   2,   3,   40,  41,  88,  89,  90,  127, 128,
                           129, 130, 131, 168, 200, 215, 216, 253, 254, 255};
  const std::uint64_t patterns[] = {
      kTop,                 // 1, the bottom of the binade
      kTop + 1,             // the last bit alone
      kLimit - 1,           // all ones, the top of the binade
      kLimit - 2,           // all ones but the last
      0xAAAAAAAAAA,         // alternating bits
      0xD555555555,         // alternating the other way
      0x8000000080,         // a set first guard bit, once shifted
      0x80000000FF,         // a full low byte: R0 of the short-factor product
      0xFFFF000000,         // short factors: H mod 256 not 0 ...
      0x9C40000000,         // ... (10000) ...
      0xA000000000,         // ... and 0 (10)
      0xFFFFFF0001,         // the last bit under a run of ones
      0x8000FFFFFF,         // a run of ones in the low half
      0xB504F333F9,         // about the square root of 2
      0x80000F0000,         // not short: bits below the top 16, above the low 16
      0xFFFF800000,         // not short by one bit
      significand(random),  // and two at random
      significand(random)};
  std::vector<Real6> operands;
  for (int e : exponents) {
    for (std::uint64_t m : patterns) operands.push_back(Make(random() & 1, e, m));
  }
  std::uniform_int_distribution<int> exponent(1, 255);
  for (int i = 0; i < 120; ++i) {
    std::uint64_t m = significand(random);
    if (i % 4 == 0) m &= ~std::uint64_t{0xFFFFFF};  // a short factor
    operands.push_back(Make(random() & 1, exponent(random), m));
  }
  return operands;
}

// left + right for nonzero operands less than 40 places apart, by the rule
// written as exact arithmetic: like signs give the exact sum rounded to
// nearest; unlike signs give the exact difference, in units of L's guard
// bits, rounded up to a whole unit (S truncated) and then rounded to nearest.
Reference SumReference(Real6 left, Real6 right) {
  const UnpackedReal6 l = UnpackReal6(left);
  const UnpackedReal6 r = UnpackReal6(right);
  const UnpackedReal6& L = l.e > r.e ? l : r;
  const UnpackedReal6& S = l.e > r.e ? r : l;
  const int k = L.e - S.e;
  const Uint128 large = Uint128{L.m} << k;  // in units of 2^(eS - 168)
  if (L.negative == S.negative) return NearestReal6(L.negative, large + S.m, 1, S.e - 168);
  if (large == S.m) return {false, Real6{}};
  const bool negative = large > S.m ? L.negative : S.negative;
  const Uint128 difference = large > S.m ? large - S.m : S.m - large;
  const Uint128 units = Uint128{1} << k;  // one guard unit of L in units of 2^(eS - 168 - 8)
  const Uint128 W = (difference * 256 + units - 1) / units;
  return NearestReal6(negative, W, 1, L.e - 176);
}

Reference ProductReference(Real6 left, Real6 right) {
  const UnpackedReal6 l = UnpackReal6(left);
  const UnpackedReal6 r = UnpackReal6(right);
  return NearestReal6(l.negative != r.negative, Uint128{l.m} * r.m, 1, l.e + r.e - 336);
}

Reference QuotientReference(Real6 left, Real6 right) {
  const UnpackedReal6 l = UnpackReal6(left);
  const UnpackedReal6 r = UnpackReal6(right);
  return NearestReal6(l.negative != r.negative, l.m, r.m, l.e - r.e);
}

// Magnitudes in order: by exponent byte, then by significand.
bool NotAbove(Real6 a, Real6 b) {
  const UnpackedReal6 x = UnpackReal6(a);
  const UnpackedReal6 y = UnpackReal6(b);
  return x.e < y.e || (x.e == y.e && x.m <= y.m);
}

bool IsShortFactor(Real6 x) { return (UnpackReal6(x).m & 0xFFFFFF) == 0; }

// The short factor: the one whose low 24 bits are zero, the left one first.
bool ShortFactorLosesNothing(Real6 left, Real6 right) {
  const Real6 factor = IsShortFactor(left) ? left : right;
  const Real6 other = IsShortFactor(left) ? right : left;
  return ((UnpackReal6(factor).m >> 24) & 0xFF) == 0 || (UnpackReal6(other).m & 0xFF) == 0;
}

bool WellFormed(const Outcome& outcome) {
  if (outcome.stop != 0 || outcome.value.bytes[0] != 0) return true;
  return std::all_of(outcome.value.bytes, outcome.value.bytes + 6,
                     [](std::uint8_t b) { return b == 0; });
}

TEST_F(Real6Property, PairsAgreeWithTheExactReference) {
  const std::vector<Real6> operands = GeneratedOperands(20240601);
  const Real6 one = I(1);
  for (const Real6& x : operands) {
    for (const Real6& y : operands) {
      auto pair = [&] { return Hex(x) + " and " + Hex(y); };
      const Outcome sum = Run([&] { return RealAdd(x, y); });
      const Outcome reversed = Run([&] { return RealAdd(y, x); });
      const Outcome product = Run([&] { return RealMultiply(x, y); });
      const Outcome quotient = Run([&] { return RealDivide(x, y); });
      const int distance = std::abs(x.bytes[0] - y.bytes[0]);
      const Real6 larger = x.bytes[0] > y.bytes[0] ? x : y;

      bool going = Check(WellFormed(sum) && WellFormed(product) && WellFormed(quotient),
                         [&] { return std::string("a zero not six zero bytes: " + pair()); });
      going = going && Check(sum.stop == reversed.stop && SameBytes(sum.value, reversed.value),
                             [&] { return std::string("sum does not commute: " + pair()); });
      if (distance >= 40) {
        going = going && Check(sum.stop == 0 && SameBytes(sum.value, larger),
                               [&] { return std::string("S moved L from 40 places: " + pair()); });
      } else {
        const Reference expected = SumReference(x, y);
        going = going && Check(Matches(sum, expected), [&] {
                  return std::string("sum " + pair() + ": " + Show(sum) + ", expected " +
                                     Show(expected));
                });
      }

      const Reference nearest = ProductReference(x, y);
      if (!IsShortFactor(x) && !IsShortFactor(y)) {
        going = going && Check(Matches(product, nearest), [&] {
                  return std::string("product " + pair() + ": " + Show(product) + ", expected " +
                                     Show(nearest));
                });
      } else if (ShortFactorLosesNothing(x, y)) {
        going = going && Check(Matches(product, nearest), [&] {
                  return std::string("exact short product " + pair() + ": " + Show(product) +
                                     ", expected " + Show(nearest));
                });
      } else {
        // The partial product left out is below 255 × 2^32 of the 80-bit
        // product: the result lies between the nearest values to the exact
        // product less that and to the exact product itself.
        const UnpackedReal6 l = UnpackReal6(x);
        const UnpackedReal6 r = UnpackReal6(y);
        const Reference lowest =
            NearestReal6(l.negative != r.negative, Uint128{l.m} * r.m - (Uint128{255} << 32), 1,
                         l.e + r.e - 336);
        const bool between = product.stop == 0 && !nearest.overflow && !lowest.overflow &&
                             NotAbove(lowest.value, product.value) &&
                             NotAbove(product.value, nearest.value);
        going = going && Check(Matches(product, nearest) || between, [&] {
                  return std::string("short product " + pair() + ": " + Show(product) +
                                     ", nearest " + Show(nearest));
                });
      }
      const Reference exactQuotient = QuotientReference(x, y);
      going = going && Check(Matches(quotient, exactQuotient), [&] {
                return std::string("quotient " + pair() + ": " + Show(quotient) + ", expected " +
                                   Show(exactQuotient));
              });
      if (!going) return;
    }
    if (!Check(SameBytes(RealMultiply(x, one), x) && SameBytes(RealMultiply(one, x), x) &&
                   SameBytes(RealDivide(x, one), x),
               [&] { return std::string("× 1 or ÷ 1 changed " + Hex(x)); }) ||
        !Check(Hex(RealSubtract(x, x)) == "00 00 00 00 00 00",
               [&] { return std::string("x - x not zero: " + Hex(x)); })) {
      return;
    }
  }
}

TEST_F(Real6Property, CloseOperandsCancelAsTheRuleSays) {
  // Sums of nearly opposite operands a few places apart: the normalising
  // shift, the truncated S and underflow in the low binades.
  std::mt19937_64 random(77);
  std::uniform_int_distribution<std::uint64_t> significand(kTop, kLimit - 1);
  std::uniform_int_distribution<int> exponent(1, 255);
  std::uniform_int_distribution<int> distance(0, 41);
  std::uniform_int_distribution<std::uint64_t> nudge(0, 600);
  for (int i = 0; i < 100000; ++i) {
    const int eL = i % 8 == 0 ? 1 + i % 50 : exponent(random);
    const int eS = std::max(1, eL - (i % 3 == 0 ? distance(random) % 2 : distance(random)));
    std::uint64_t mL = significand(random);
    std::uint64_t mS = significand(random);
    if (i % 2 == 0 && eL == eS) {
      // S within a few hundred units of L.
      mS = std::clamp<std::uint64_t>(mL + nudge(random) - 300, kTop, kLimit - 1);
    } else if (i % 2 == 0 && eL == eS + 1) {
      // L near the bottom of its binade, S near the top of the one below.
      mL = kTop + nudge(random);
      mS = kLimit - 1 - nudge(random);
    }
    const bool negative = random() & 1;
    const Real6 left = Make(negative, eL, mL);
    const Real6 right = Make(!negative, eS, mS);
    auto pair = [&] { return Hex(left) + " and " + Hex(right); };
    const Outcome sum = Run([&] { return RealAdd(left, right); });
    const Outcome difference = Run([&] { return RealSubtract(left, Negated(right)); });
    if (!Check(WellFormed(sum),
               [&] { return std::string("a zero not six zero bytes: " + pair()); }))
      return;
    if (!Check(SameBytes(sum.value, difference.value),
               [&] { return std::string("a - (-b) differs from a + b: " + pair()); }))
      return;
    if (eL - eS >= 40) {
      if (!Check(SameBytes(sum.value, left),
                 [&] { return std::string("S moved L from 40 places: " + pair()); }))
        return;
      continue;
    }
    const Reference expected = SumReference(left, right);
    if (!Check(Matches(sum, expected), [&] {
          return std::string("sum " + pair() + ": " + Show(sum) + ", expected " + Show(expected));
        }))
      return;
  }
}

TEST_F(Real6Property, TimesTenIsTheNearestTenfoldMagnitude) {
  for (const Real6& y : GeneratedOperands(5)) {
    if (y.bytes[0] > 251) continue;  // its callers stay far below the top of the range
    const UnpackedReal6 u = UnpackReal6(y);
    const Reference expected = NearestReal6(false, Uint128{u.m} * 10, 1, u.e - 168);
    if (!Check(Matches(Run([&] { return RealTimesTen(y); }), expected),
               [&] { return std::string("ten times " + Hex(y)); }))
      return;
  }
}

TEST_F(Real6Property, SquareRootIsWithinOneUnitOfTheExactRoot) {
  std::vector<Real6> operands = GeneratedOperands(11);
  for (std::int32_t d = 0; d <= 32767; d += 97) operands.push_back(I(d));
  for (const Real6& x : operands) {
    const Outcome root = Run([&] { return RealSquareRoot(x); });
    const UnpackedReal6 u = UnpackReal6(x);
    if (u.e == 0) {
      if (!Check(root.stop == 0 && Hex(root.value) == "00 00 00 00 00 00",
                 [&] { return std::string("root of zero"); }))
        return;
      continue;
    }
    if (u.negative) {
      if (!Check(root.stop == 207, [&] { return std::string("root of a negative " + Hex(x)); }))
        return;
      continue;
    }
    const UnpackedReal6 r = UnpackReal6(root.value);
    // (r - unit)^2 <= x <= (r + unit)^2, scaled by 2^(336 - 2 × e_r).
    const int shift = u.e + 168 - 2 * r.e;
    const bool inRange = root.stop == 0 && !r.negative && r.e != 0 && shift >= 0 && shift < 44;
    const Uint128 scaledX = inRange ? Uint128{u.m} << shift : 0;
    const Uint128 below = Uint128{r.m - 1} * (r.m - 1);
    const Uint128 above = Uint128{r.m + 1} * (r.m + 1);
    if (!Check(inRange && below <= scaledX && scaledX <= above,
               [&] { return std::string("root of " + Hex(x) + ": " + Show(root)); }))
      return;
  }
}

TEST_F(Real6Property, SquareRootIsItsStepsTakenOneByOne) {
  // RealSquareRoot takes its first step without dividing (the start has x's
  // significand); the steps taken one at a time divide every time.
  std::vector<Real6> operands = GeneratedOperands(13);
  for (std::int32_t d = 1; d <= 32767; d += 89) operands.push_back(I(d));
  for (Real6 x : operands) {
    x.bytes[5] &= 0x7F;  // positive
    const real6_detail::SquareRootStart start = real6_detail::RealSquareRootStart(x);
    Real6 y = start.y;
    int steps = 0;
    for (;; ++steps) {
      const real6_detail::SquareRootStep step = real6_detail::RealSquareRootStep(x, y);
      y = step.next;
      if (step.change.bytes[0] < start.threshold || steps > 60) break;
    }
    if (!Check(steps <= 60 && SameBytes(RealSquareRoot(x), y), [&] {
          return "root of " + Hex(x) + ": " + Hex(RealSquareRoot(x)) + ", steps give " + Hex(y);
        }))
      return;
  }
}

// The root as its iteration defines it: RealSquareRootStart, then
// RealSquareRootStep until a change's exponent byte is below the threshold.
// False in stepsEnded when no end came within 60 steps.
Real6 RootByItsSteps(Real6 x, bool& stepsEnded) {
  const real6_detail::SquareRootStart start = real6_detail::RealSquareRootStart(x);
  Real6 y = start.y;
  for (int steps = 0; steps < 60; ++steps) {
    const real6_detail::SquareRootStep step = real6_detail::RealSquareRootStep(x, y);
    y = step.next;
    if (step.change.bytes[0] < start.threshold) {
      stepsEnded = true;
      return y;
    }
  }
  stepsEnded = false;
  return y;
}

// Millions of operands where the build is optimised; fewer in the Debug
// build under the sanitizers, where each operation costs many times more.
#ifdef NDEBUG
constexpr int kRootOperands = 1 << 22;
#else
constexpr int kRootOperands = 1 << 18;
#endif

TEST_F(Real6Property, SquareRootIsItsStepsOverMillionsOfOperands) {
  // Every exponent byte in turn, as odd and even ones start differently;
  // significands at random, just above and just below a power of two (where
  // quotients and sums carry into the next binade or fall out of it), and
  // near the squares of 20-bit integers (where the root is nearly exact and
  // the last change is zero or tiny). Then every discriminant quadsolve can
  // meet.
  std::mt19937_64 random(20240602);
  std::uniform_int_distribution<std::uint64_t> significand(kTop, kLimit - 1);
  std::uniform_int_distribution<std::uint64_t> root(741456, (1u << 20) - 1);  // squares of 40 bits
  std::vector<Real6> operands;
  operands.reserve(kRootOperands + 32768);
  for (int i = 0; i < kRootOperands; ++i) {
    const int e = 1 + i % 255;
    const std::uint64_t nudge = random() & 0xFFFF;
    std::uint64_t m = 0;
    switch (i / 255 % 4) {
      case 0: m = significand(random); break;
      case 1: m = kTop + nudge; break;
      case 2: m = kLimit - 1 - (i % 3 == 0 ? nudge & 0xF : nudge); break;
      default: {
        const std::uint64_t r = root(random);
        m = std::clamp<std::uint64_t>(r * r + (nudge & 0xFF) - 128, kTop, kLimit - 1);
      }
    }
    operands.push_back(Make(false, e, m));
  }
  for (std::int32_t d = 0; d <= 32767; ++d) operands.push_back(I(d));

  for (const Real6& x : operands) {
    bool stepsEnded = false;
    const Real6 bySteps = x.bytes[0] == 0 ? x : RootByItsSteps(x, stepsEnded);
    const Real6 root = RealSquareRoot(x);
    if (!Check((x.bytes[0] == 0 || stepsEnded) && SameBytes(root, bySteps), [&] {
          return "root of " + Hex(x) + ": " + Hex(root) + ", steps give " + Hex(bySteps);
        }))
      return;
  }
}

TEST_F(Real6Property, ShortRootStepAcceptsExactlyTheStepsOwnSignificand) {
  // The square root's short way takes a double estimate of the next
  // significand only when IsShortRootStep proves it. Over generated x and y
  // (y near the root of x and anywhere in its binades, significands at both
  // ends included), the step's own significand, from the quotient and the
  // sum of the rules, must pass when the step is of the short kind, and its
  // neighbours must never pass.
  std::mt19937_64 random(777);
  std::uniform_int_distribution<std::uint64_t> significand(kTop, kLimit - 1);
  const std::uint64_t edges[] = {kTop, kTop + 1, kTop + 2, kLimit - 3, kLimit - 2, kLimit - 1};
  int shortSteps = 0;
  for (int i = 0; i < kRootOperands / 2; ++i) {
    const int ex = 120 + i % 17;
    const std::uint64_t mx = i % 8 == 0 ? edges[i / 8 % 6] : significand(random);
    const Real6 x = Make(false, ex, mx);
    const real6_detail::SquareRootStart start = real6_detail::RealSquareRootStart(x);
    // y: the start, an estimate near the root, or any significand, under an
    // exponent byte from one below the root's to one above.
    std::uint64_t my = significand(random);
    const int spread = i % 3;
    if (spread == 0) {
      my = i % 16 < 4 ? edges[i / 16 % 6] : my;
    } else {
      const Real6 root = RealSquareRoot(x);
      const std::uint64_t near = UnpackReal6(root).m + (random() % 4097) - 2048;
      my = std::clamp<std::uint64_t>(spread == 1 ? near : (near & ~std::uint64_t{0xFFFFFF}) |
                                                              (random() & 0xFFFFFF),
                                     kTop, kLimit - 1);
    }
    const int ey = UnpackReal6(start.y).e + static_cast<int>(random() % 3) - 1;
    const Real6 y = Make(false, ey, my);
    const Real6 next = real6_detail::RealSquareRootStep(x, y).next;
    const int wide = 2 * ey - ex - 128;
    if (wide != 0 && wide != 1) continue;
    const bool shortKind = RealDivide(x, y).bytes[0] == ey && next.bytes[0] == ey;
    shortSteps += shortKind;
    const real6_detail::Uint128 twiceDividend = real6_detail::Uint128{mx} << (41 - wide);
    const std::uint64_t exact = UnpackReal6(next).m;
    bool wrong = false;
    for (std::uint64_t candidate : {exact - 2, exact - 1, exact, exact + 1, exact + 2, kLimit - 1,
                                    kLimit}) {
      const bool expected = shortKind && candidate == exact;
      wrong |= real6_detail::IsShortRootStep(twiceDividend, mx, wide, my, candidate) != expected;
    }
    if (!Check(!wrong, [&] {
          return "step from " + Hex(y) + " to the root of " + Hex(x) + ": " + Hex(next) +
                 (shortKind ? " (short kind)" : " (general kind)");
        }))
      return;
  }
  EXPECT_GT(shortSteps, kRootOperands / 8);  // the short kind was met often enough to tell
}

TEST_F(Real6Property, ProductTopBitsAgreeWithTheWideProduct) {
  // The top 48 bits of the significands' product, in two 64-bit
  // multiplications, against the 128-bit product: each pair of edges, where
  // the low product's carry into bit 32 is largest, then pairs at random.
  const std::uint64_t edges[] = {kTop,         kTop + 1,    kLimit - 1,   kLimit - 2,
                                 kTop | 0xFFFFF, kLimit - (std::uint64_t{1} << 20),
                                 0xB504F333F9, 0xFFFF000000, 0x80000FFFFF};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  for (std::uint64_t a : edges) {
    for (std::uint64_t b : edges) pairs.emplace_back(a, b);
  }
  std::mt19937_64 random(5151);
  std::uniform_int_distribution<std::uint64_t> significand(kTop, kLimit - 1);
  for (int i = 0; i < kRootOperands; ++i) pairs.emplace_back(significand(random), significand(random));
  for (const auto& [a, b] : pairs) {
    const std::uint64_t wide = real6_detail::WideProductTopBits(a, b);
    const std::uint64_t split = real6_detail::SplitProductTopBits(a, b);
    const std::uint64_t chosen = real6_detail::ProductTopBits(a, b);
    if (!Check(split == wide && chosen == wide, [&] {
          return "product bits of " + std::to_string(a) + " and " + std::to_string(b) + ": " +
                 std::to_string(split) + " in two multiplications, " + std::to_string(wide) +
                 " in one";
        }))
      return;
  }
}

TEST_F(Real6Property, QuotientBitsAgreeWithThePortableDivision) {
  // Where the processor divides 128 bits by 64 in one instruction the
  // significands' division takes it; every other build takes two 64-bit
  // divisions. Both must give the bits of the 128-bit division for every
  // pair of significands, whichever this build takes:
  // each pair of edges (equal ones and exact multiples among them), then
  // pairs at random, a quarter of them short significands.
  const std::uint64_t edges[] = {kTop,         kTop + 1,     kTop + 2,    kLimit - 3,
                                 kLimit - 2,   kLimit - 1,   0xB504F333F9, 0xAAAAAAAAAA,
                                 0xD555555555, 0xC000000000, 0xFFFF000000, 0x8000000001};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  for (std::uint64_t mL : edges) {
    for (std::uint64_t mR : edges) pairs.emplace_back(mL, mR);
  }
  std::mt19937_64 random(4141);
  std::uniform_int_distribution<std::uint64_t> significand(kTop, kLimit - 1);
  for (int i = 0; i < kRootOperands; ++i) {
    const std::uint64_t mask = i % 4 == 0 ? ~std::uint64_t{0xFFFFFF} : ~std::uint64_t{0};
    pairs.emplace_back(significand(random) & mask, significand(random));
  }
  for (const auto& [mL, mR] : pairs) {
    const std::uint64_t fast = real6_detail::QuotientBits(mL, mR);
    const std::uint64_t twoStep = real6_detail::TwoStepQuotientBits(mL, mR);
    const std::uint64_t portable = real6_detail::PortableQuotientBits(mL, mR);
    if (!Check(fast == portable && twoStep == portable, [&] {
          return "quotient bits of " + std::to_string(mL) + " by " + std::to_string(mR) + ": " +
                 std::to_string(fast) + ", in two steps " + std::to_string(twoStep) +
                 ", portably " + std::to_string(portable);
        }))
      return;
  }
}

// An unsigned integer of any size, just enough to compare a printed decimal
// value with a binary one exactly.
struct BigUint {
  std::vector<std::uint32_t> limbs;  // least significant first
};

BigUint Big(std::uint64_t value) {
  return {{static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)}};
}

void MultiplySmall(BigUint& a, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (std::uint32_t& limb : a.limbs) {
    const std::uint64_t product = std::uint64_t{limb} * factor + carry;
    limb = static_cast<std::uint32_t>(product);
    carry = product >> 32;
  }
  if (carry != 0) a.limbs.push_back(static_cast<std::uint32_t>(carry));
}

void MultiplyByPower(BigUint& a, std::uint32_t base, int count) {
  for (int i = 0; i < count; ++i) MultiplySmall(a, base);
}

void Trim(BigUint& a) {
  while (!a.limbs.empty() && a.limbs.back() == 0) a.limbs.pop_back();
}

int Compare(BigUint a, BigUint b) {
  Trim(a);
  Trim(b);
  if (a.limbs.size() != b.limbs.size()) return a.limbs.size() < b.limbs.size() ? -1 : 1;
  for (std::size_t i = a.limbs.size(); i-- > 0;) {
    if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
  }
  return 0;
}

BigUint Add(const BigUint& a, const BigUint& b) {
  BigUint sum;
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < std::max(a.limbs.size(), b.limbs.size()); ++i) {
    carry += (i < a.limbs.size() ? a.limbs[i] : 0u);
    carry += (i < b.limbs.size() ? b.limbs[i] : 0u);
    sum.limbs.push_back(static_cast<std::uint32_t>(carry));
    carry >>= 32;
  }
  sum.limbs.push_back(static_cast<std::uint32_t>(carry));
  return sum;
}

// a - b for a >= b.
BigUint Subtract(const BigUint& a, const BigUint& b) {
  BigUint difference;
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < a.limbs.size(); ++i) {
    std::int64_t limb = std::int64_t{a.limbs[i]} - borrow - (i < b.limbs.size() ? b.limbs[i] : 0);
    borrow = limb < 0;
    if (limb < 0) limb += std::int64_t{1} << 32;
    difference.limbs.push_back(static_cast<std::uint32_t>(limb));
  }
  return difference;
}

TEST_F(Real6Property, PrintedDigitsAreWithinTheTruncateThenRoundBounds) {
  // The printed D × 10^(k - 10) against x = m × 2^(e - 168): digits
  // truncated to twelve and rounded to eleven lie within half a unit of the
  // eleventh digit of the scaled y, and y is within 9 × 2^-40 of x / 10^k
  // (the scaling's power of ten, its multiply or divide, and the times ten).
  std::vector<Real6> operands = GeneratedOperands(3);
  std::mt19937_64 random(99);
  for (int e = 1; e <= 255; ++e) {
    for (int i = 0; i < 8; ++i)
      operands.push_back(Make(random() & 1, e, kTop | (random() & (kTop - 1))));
  }
  for (const Real6& x : operands) {
    const std::string text = FormatReal(x, -11);
    if (!Check(text.size() == 17, [&] { return std::string("not 17 characters: " + text); }))
      return;
    const UnpackedReal6 u = UnpackReal6(x);
    if (!Check(text[0] == (u.negative ? '-' : ' ') && text[2] == '.' && text[13] == 'E',
               [&] { return std::string("layout of " + text); }))
      return;
    std::uint64_t D = static_cast<std::uint64_t>(text[1] - '0');
    for (int i = 3; i < 13; ++i) D = D * 10 + static_cast<std::uint64_t>(text[i] - '0');
    const int printedK = (text[14] == '-' ? -1 : 1) * ((text[15] - '0') * 10 + (text[16] - '0'));
    const int k = DecimalDigits(x).k;  // before any carry of the rounding
    if (!Check(D >= 10000000000 && D <= 99999999999 &&
                   (printedK == k || (printedK == k + 1 && D == 10000000000)),
               [&] { return std::string("digits of " + Hex(x) + ": " + text); }))
      return;

    // Everything times 10^a10 × 2^a2, so that all four terms are integers.
    const int a10 = std::max(0, 11 - k);
    const int a2 = std::max(0, 208 - u.e);
    BigUint printed = Big(D);
    MultiplyByPower(printed, 10, printedK - 10 + a10);
    MultiplyByPower(printed, 2, a2);
    BigUint exact = Big(u.m);
    MultiplyByPower(exact, 10, a10);
    MultiplyByPower(exact, 2, u.e - 168 + a2);
    BigUint scaling = Big(u.m * 9);
    MultiplyByPower(scaling, 10, a10);
    MultiplyByPower(scaling, 2, u.e - 208 + a2);
    BigUint digits = Big(5);
    MultiplyByPower(digits, 10, k - 11 + a10);
    MultiplyByPower(digits, 2, a2);
    const BigUint error =
        Compare(printed, exact) >= 0 ? Subtract(printed, exact) : Subtract(exact, printed);
    if (!Check(Compare(error, Add(scaling, digits)) <= 0,
               [&] { return std::string("printed " + text + " too far from " + Hex(x)); }))
      return;
  }
}

}  // namespace
