#include "quadsolve/real6.h"

#include <bit>
#include <cstdint>

#include "console/console.h"

using namespace real6_detail;

namespace {

// The first step, from the start y0 = (g, mx) where g is 128 plus half of
// e - 128 rounded down. x / y0 is exactly 2^39 under g + 1 + p, p being the
// parity of e, so the sum with y0 shifted 1 + p places right never carries,
// and after rounding and halving the next significand is
// 2^39 + (mx + 1 + p) div 2^(1 + p) under g + p; when that reaches 2^40
// (p = 0, mx = 2^40 - 1) it is 2^39 under g + 1. The change from y0 then
// ends the iteration when the exponent bytes are equal and the significands
// less than 2^19 apart (the threshold is g - 20), or after that carry, a
// change of one unit; with p = 1 the change is at least half of y0.
[[gnu::always_inline]] inline UnpackedReal6 FirstRootStep(UnpackedReal6 x, bool& last) {
  const int g = 128 + ((x.e - 128) >> 1);
  const int p = x.e & 1;
  const std::uint64_t sum = (std::uint64_t{1} << 39) + ((x.m + 1 + p) >> (1 + p));
  const int carry = static_cast<int>(sum >> 40);
  const std::uint64_t m = sum >> carry;
  const std::uint64_t change = sum > x.m ? sum - x.m : x.m - sum;
  last = (p == 0) & ((carry != 0) | (change < (std::uint64_t{1} << 19)));
  return {false, g + p + carry, m};
}

// The square root's start: x's significand, with half of x's exponent
// rounded towards minus infinity (the shift of a negative number is
// arithmetic), positive.
UnpackedReal6 RootStart(UnpackedReal6 x) { return {false, 128 + ((x.e - 128) >> 1), x.m}; }

struct RootStep {
  UnpackedReal6 next;    // (x / y + y) / 2
  UnpackedReal6 change;  // next - y
};

// One step of the iteration from y, given the quotient x / y.
RootStep NextRoot(UnpackedReal6 quotient, UnpackedReal6 y, const CallPlace& place) {
  UnpackedReal6 next = Sum(quotient, y, place);
  next.e -= 1;  // halved exactly: the exponent byte lowered by one
  return {next, Sum(next, Negated(y), place)};
}

// The iteration's operations, specialised to its operands: x, every
// estimate y and every quotient x / y are positive and nonzero. Each takes
// a short way for the case that the iteration meets at almost every step,
// and the general rule for any other.

// x / y, as RealDivide gives it. With the rounding bit placed as the first
// guard bit, guard-byte rounding adds it to the 40 kept bits: the kept bits
// are (q + 1) div 2, where q is the top 41 bits of the quotient. A carry
// out of the 40 bits, or an exponent byte out of range, takes the general
// rule.
[[gnu::always_inline]] inline UnpackedReal6 RootQuotient(UnpackedReal6 x, UnpackedReal6 y,
                                                         const CallPlace& place) {
  const int wide = x.m >= y.m ? 1 : 0;  // the quotient then has 42 bits, else 41
  const int E = x.e - y.e + 128 + wide;
  const std::uint64_t m = ((QuotientBits(x.m, y.m) >> wide) + 1) >> 1;
  if (m == std::uint64_t{1} << 40 || E <= 0 || E >= 256) [[unlikely]] return Quotient(x, y, place);
  return {false, E, m};
}

// (quotient + y) / 2, as RealAdd then lowering the exponent byte by one.
// Under equal exponent bytes the working sum (mq + my) × 256 always reaches
// 2^48, so it is shifted right once and rounded: the kept bits are
// (mq + my + 1) div 2, and the exponent byte is y's, one up for the carry
// and one down for the halving. Unequal exponent bytes, a carry out of the
// 40 bits, or an exponent byte near the top take the general rule.
[[gnu::always_inline]] inline UnpackedReal6 HalvedSum(UnpackedReal6 quotient, UnpackedReal6 y,
                                                      const CallPlace& place) {
  if (quotient.e == y.e && y.e <= 253) {
    const std::uint64_t m = (quotient.m + y.m + 1) >> 1;
    if (m != std::uint64_t{1} << 40) [[likely]] return {false, y.e, m};
  }
  UnpackedReal6 next = Sum(quotient, y, place);
  next.e -= 1;  // halved exactly: the exponent byte lowered by one
  return next;
}

// The exponent byte of next - y, as RealSubtract gives it: 0 when they are
// equal. It only decides whether the iteration goes on, so it is worked out
// without branches on the significands, which would guess wrong often.
[[gnu::always_inline]] inline int ChangeExponent(UnpackedReal6 next, UnpackedReal6 y,
                                                 const CallPlace& place) {
  // L has the larger exponent byte; on a tie L is y, the right operand.
  const bool nextIsL = next.e > y.e;
  const int E = nextIsL ? next.e : y.e;
  const std::uint64_t mL = nextIsL ? next.m : y.m;
  const std::uint64_t mS = nextIsL ? y.m : next.m;
  const int k = nextIsL ? next.e - y.e : y.e - next.e;
  if (k >= 40) [[unlikely]] return E;  // S has no effect: the difference is L
  const std::uint64_t WL = mL << 8;
  const std::uint64_t WS = (mS << 8) >> k;  // the bits shifted out are dropped
  const std::uint64_t W = WS >= WL ? WS - WL : WL - WS;
  if (W == 0) return 0;
  const int shift = std::countl_zero(W) - 16;
  if (shift >= E) [[unlikely]] return 0;
  return RoundGuardByte(false, E - shift, W << shift, place).e;
}

// The limit below which the difference of two significands under the same
// exponent byte e ends the iteration, given threshold - e. Such a difference
// d has the exponent byte e + bit_width(d) - 40 (rounding it cannot carry, as
// its guard bits are zero), or 0 when d is 0.
[[gnu::always_inline]] inline std::uint64_t ShortChangeLimit(int thresholdAbove) {
  const int bits = thresholdAbove + 40 - 1;  // the widest d that ends it
  if (bits <= 0) return 1;                    // only a zero change
  if (bits > 40) return std::uint64_t{1} << 41;
  return std::uint64_t{1} << bits;
}

}  // namespace

SquareRootStart RealSquareRootStart(Real6 x) {
  const UnpackedReal6 y = RootStart(UnpackReal6(x));
  return {Packed(y), y.e - 20};
}

SquareRootStep RealSquareRootStep(Real6 x, Real6 y, CallPlace place) {
  const UnpackedReal6 estimate = UnpackReal6(y);
  const RootStep step = NextRoot(Quotient(UnpackReal6(x), estimate, place), estimate, place);
  return {Packed(step.next), Packed(step.change)};
}

Real6 RealSquareRoot(Real6 x, CallPlace place) {
  const UnpackedReal6 u = UnpackReal6(x);
  if (u.e == 0) return PackReal6(false, 0, 0);
  if (u.negative) RunErrorStop(kSquareRootOfNegative, place);
  const int threshold = RootStart(u).e - 20;
  bool last = false;
  UnpackedReal6 y = FirstRootStep(u, last);
  if (last) return Packed(y);
  // The steps stay unpacked; only the result is packed.
  for (;;) {
    // The short way: while x / y has y's exponent byte, each next estimate
    // is estimated in double and then proved in integers to be the step's
    // own; the first estimate that fails the proof leaves for the general
    // step below.
    const int wide = 2 * y.e - u.e - 128;  // the quotient's, if it has y's exponent byte
    if (y.e <= 253 && (wide == 0 || wide == 1)) {
      const double dividend = static_cast<double>(u.m) * (wide == 1 ? 0x1p38 : 0x1p39);
      const std::uint64_t changeLimit = ShortChangeLimit(threshold - y.e);
      const Uint128 twiceDividend = Uint128{u.m} << (41 - wide);
      double estimate = static_cast<double>(y.m);
      for (;;) {
        const double half = dividend / estimate + (0.5 * estimate + 0.25);
        const double nextEstimate = (half + 0x1p52) - 0x1p52;  // to the nearest integer
        const auto m = static_cast<std::uint64_t>(static_cast<std::int64_t>(nextEstimate));
        if (!IsShortRootStep(twiceDividend, u.m, wide, y.m, m)) [[unlikely]] break;
        const std::uint64_t change = m > y.m ? m - y.m : y.m - m;
        y.m = m;
        estimate = nextEstimate;
        if (change < changeLimit) return Packed(y);
      }
    }
    const UnpackedReal6 next = HalvedSum(RootQuotient(u, y, place), y, place);
    // A zero change has exponent byte 0 and ends the iteration too.
    last = ChangeExponent(next, y, place) < threshold;
    y = next;
    if (last) return Packed(y);
  }
}
