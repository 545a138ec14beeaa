#include "quadsolve/real6.h"

#include <bit>
#include <cstdint>

#include "console/console.h"

using namespace real6_detail;

namespace {

// The square root's start: x's significand, with half of x's exponent
// rounded towards minus infinity (the shift of a negative number is
// arithmetic), positive.
UnpackedReal6 RootStart(UnpackedReal6 x) { return {false, 128 + ((x.e - 128) >> 1), x.m}; }

struct RootStep {
  UnpackedReal6 next;    // (x / y + y) / 2
  UnpackedReal6 change;  // next - y
};

// One step of the iteration from y, given the quotient x / y.
RootStep NextRoot(UnpackedReal6 quotient, UnpackedReal6 y, const std::source_location& place) {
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
                                                         const std::source_location& place) {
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
                                                      const std::source_location& place) {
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
                                                 const std::source_location& place) {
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

}  // namespace

SquareRootStart RealSquareRootStart(Real6 x) {
  const UnpackedReal6 y = RootStart(UnpackReal6(x));
  return {Packed(y), y.e - 20};
}

SquareRootStep RealSquareRootStep(Real6 x, Real6 y, std::source_location place) {
  const UnpackedReal6 estimate = UnpackReal6(y);
  const RootStep step = NextRoot(Quotient(UnpackReal6(x), estimate, place), estimate, place);
  return {Packed(step.next), Packed(step.change)};
}

Real6 RealSquareRoot(Real6 x, std::source_location place) {
  const UnpackedReal6 u = UnpackReal6(x);
  if (u.e == 0) return PackReal6(false, 0, 0);
  if (u.negative) RunErrorStop(kSquareRootOfNegative, place);
  UnpackedReal6 y = RootStart(u);
  const int threshold = y.e - 20;
  // The start has x's significand, so the first quotient x / y is a power of
  // two exactly: significand 2^39 (the 42-bit quotient is 2^41) under the
  // exponent byte division gives to equal significands.
  UnpackedReal6 quotient{false, u.e - y.e + 129, std::uint64_t{1} << 39};
  // The steps stay unpacked; only the result is packed.
  for (;;) {
    const UnpackedReal6 next = HalvedSum(quotient, y, place);
    // A zero change has exponent byte 0 and ends the iteration too.
    const bool last = ChangeExponent(next, y, place) < threshold;
    y = next;
    if (last) return Packed(y);
    quotient = RootQuotient(u, y, place);
  }
}
