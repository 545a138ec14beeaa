// Real6's stored form and its arithmetic: the six bytes taken apart and put
// together, the rounding that ends every operation, and the sum, product,
// quotient and square root worked out in integers, step by step, so that a
// result's six bytes follow from the operands alone.
//
// Everything here is inline, and the operations always inlined into their
// callers. Called out of line, each Real6 would cross every call through
// memory, stored as four bytes and two and loaded back as eight, a load that
// the processor cannot serve from the two stores; inlined, the values stay
// in registers from one operation to the next, whatever the build's
// optimisation. An error stop names the place passed in, its caller's.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "console/call_place.h"
#include "console/console.h"

// Stored order: byte 0 the exponent byte e (0 means zero; otherwise the value
// is (-1)^sign × (1 + f / 2^39) × 2^(e - 129)); bytes 1 to 5 the 39 fraction
// bits f, least significant first; bit 7 of byte 5 the sign (1 = negative).
struct Real6 {
  std::uint8_t bytes[6];
};

// A Real6 taken apart for computing on. Zero is exponent 0 and m 0.
struct UnpackedReal6 {
  bool negative;    // the sign bit
  int e;            // the exponent byte, 1 to 255; 0 for zero
  std::uint64_t m;  // the significand 2^39 + f, 40 bits with the top one set; 0 for zero
};

// The only two places that read or write the six bytes. As a 48-bit
// little-endian word they are: bits 0 to 7 the exponent byte, 8 to 46 the
// fraction, 47 the sign.
[[gnu::always_inline]] inline UnpackedReal6 UnpackReal6(Real6 x) {
  std::uint64_t word;
  if constexpr (std::endian::native == std::endian::little) {
    std::uint32_t low;
    std::uint16_t high;
    std::memcpy(&low, x.bytes, 4);
    std::memcpy(&high, x.bytes + 4, 2);
    word = low | std::uint64_t{high} << 32;
  } else {
    word = 0;
    for (int i = 5; i >= 0; --i) word = word << 8 | x.bytes[i];
  }
  const int e = static_cast<int>(word & 0xFF);
  const std::uint64_t m = (std::uint64_t{1} << 39) | ((word >> 8) & 0x7FFFFFFFFF);
  return {(word >> 47) != 0, e, e == 0 ? 0 : m};
}

// e 0 gives zero as six zero bytes; otherwise e is 1 to 255 and m has bit 39
// set and nothing above it.
[[gnu::always_inline]] inline Real6 PackReal6(bool negative, int e, std::uint64_t m) {
  const std::uint64_t word = e == 0 ? 0
                                    : static_cast<std::uint64_t>(e) | (m & 0x7FFFFFFFFF) << 8 |
                                          std::uint64_t{negative} << 47;
  Real6 x;
  if constexpr (std::endian::native == std::endian::little) {
    const auto low = static_cast<std::uint32_t>(word);
    const auto high = static_cast<std::uint16_t>(word >> 32);
    std::memcpy(x.bytes, &low, 4);
    std::memcpy(x.bytes + 4, &high, 2);
  } else {
    for (int i = 0; i < 6; ++i) x.bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
  }
  return x;
}

// The arithmetic on unpacked values that the operations of real6.h are
// built from, and the square root's iteration.
namespace real6_detail {

__extension__ typedef unsigned __int128 Uint128;

constexpr std::uint64_t kWorkingTop = std::uint64_t{1} << 47;    // the leading bit of W
constexpr std::uint64_t kWorkingLimit = std::uint64_t{1} << 48;  // W has 48 bits
constexpr std::uint64_t kLow24 = 0xFFFFFF;                       // the bits a short factor lacks

constexpr std::uint16_t kDivisionByZero = 200;
constexpr std::uint16_t kOverflow = 205;
constexpr std::uint16_t kSquareRootOfNegative = 207;

constexpr UnpackedReal6 kZero{false, 0, 0};

// Guard-byte rounding, the last step of every operation that builds a working
// significand W (40 kept bits, then 8 guard bits, bit 47 set) under the
// provisional exponent E. Adding half of the last kept bit rounds to nearest
// on the first guard bit, an exact half away from zero.
[[gnu::always_inline]] inline UnpackedReal6 RoundGuardByte(bool negative, int E, std::uint64_t W,
                                                           const CallPlace& place) {
  W += 128;
  if (W >= kWorkingLimit) [[unlikely]] {  // the carry ran out of the 48 bits: 2^39 in the next binade
    W = kWorkingTop;
    ++E;
  }
  if (E <= 0) return kZero;  // underflow gives zero, and is no error
  if (E >= 256) [[unlikely]] RunErrorStop(kOverflow, place);
  return {negative, E, W >> 8};
}

// left + right. RealAdd and RealSubtract differ only in the sign that right
// enters with.
[[gnu::always_inline]] inline UnpackedReal6 Sum(UnpackedReal6 left, UnpackedReal6 right,
                                                const CallPlace& place) {
  if (right.e == 0) return left;
  if (left.e == 0) return right;

  // L has the larger exponent byte; on a tie L is right.
  const bool leftIsL = left.e > right.e;
  const UnpackedReal6 L = leftIsL ? left : right;
  const UnpackedReal6 S = leftIsL ? right : left;
  const int k = L.e - S.e;
  // Forty places apart S has no effect at all, not even by rounding.
  if (k >= 40) return L;

  const std::uint64_t WL = L.m << 8;
  const std::uint64_t WS = (S.m << 8) >> k;  // the bits shifted out are dropped
  int E = L.e;
  std::uint64_t W;
  bool negative;
  if (L.negative == S.negative) {
    // Like signs: the sum under the common sign. A carry out of the 48 bits
    // shifts W one place right, its lowest bit dropped.
    W = WL + WS;
    negative = L.negative;
    if (W >= kWorkingLimit) {
      W >>= 1;
      if (++E == 256) [[unlikely]] RunErrorStop(kOverflow, place);
    }
  } else {
    // Unlike signs: the smaller from the larger, under the larger's sign.
    if (WS >= WL) {
      W = WS - WL;
      negative = S.negative;
    } else {
      W = WL - WS;
      negative = L.negative;
    }
    if (W == 0) return kZero;
    // Shift left until bit 47 is set, one place of E per bit; when that would
    // take E down to 0 the difference is too small to hold and becomes zero.
    const int shift = std::countl_zero(W) - 16;
    if (shift >= E) return kZero;
    W <<= shift;
    E -= shift;
  }
  return RoundGuardByte(negative, E, W, place);
}

// The short factor's product: H, the top 16 bits of the short significand,
// times the other significand split into R2 (top 16 bits), R1 (next 16) and
// R0 (low 8), leaving out (H mod 256) × R0 / 256.
[[gnu::always_inline]] inline std::uint64_t ShortFactorW(std::uint64_t shortM,
                                                         std::uint64_t otherM) {
  const std::uint64_t H = shortM >> 24;
  const std::uint64_t R2 = otherM >> 24;
  const std::uint64_t R1 = (otherM >> 8) & 0xFFFF;
  const std::uint64_t R0 = otherM & 0xFF;
  return H * R2 * 65536 + H * R1 + (H >> 8) * R0;
}

// The top 48 bits of the 80-bit product of two 40-bit significands, from
// the 128-bit product.
[[gnu::always_inline]] inline std::uint64_t WideProductTopBits(std::uint64_t a, std::uint64_t b) {
  return static_cast<std::uint64_t>((Uint128{a} * b) >> 32);
}

// The same bits in 64-bit multiplications only: with b split into its top
// 20 bits and its low 20, a × b = a × top × 2^20 + a × low, each product
// below 2^60, and the low one's bits below 2^20 cannot reach bit 32 of the
// sum.
[[gnu::always_inline]] inline std::uint64_t SplitProductTopBits(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kLow20 = (std::uint64_t{1} << 20) - 1;
  return (a * (b >> 20) + ((a * (b & kLow20)) >> 20)) >> 12;
}

// The same bits by the one rule for every build: where the target's
// registers have 64 bits, its compiler makes the 128-bit product one
// multiplication instruction, a little faster than two; elsewhere the
// 128-bit product is a call of a library routine (WebAssembly's), with
// which the whole Real6 product takes half as long again as with the two
// 64-bit multiplications.
[[gnu::always_inline]] inline std::uint64_t ProductTopBits(std::uint64_t a, std::uint64_t b) {
#if UINTPTR_MAX == UINT64_MAX
  return WideProductTopBits(a, b);
#else
  return SplitProductTopBits(a, b);
#endif
}

[[gnu::always_inline]] inline UnpackedReal6 Product(UnpackedReal6 l, UnpackedReal6 r,
                                                    const CallPlace& place) {
  if (l.e == 0 || r.e == 0) return kZero;
  const bool negative = l.negative != r.negative;
  int E = l.e + r.e - 128;

  // A significand whose low 24 bits are all zero (at most 16 significant
  // bits) is a short factor, the left one first.
  const bool leftShort = (l.m & kLow24) == 0;
  const bool rightShort = (r.m & kLow24) == 0;
  std::uint64_t W;
  if (leftShort || rightShort) {
    W = leftShort ? ShortFactorW(l.m, r.m) : ShortFactorW(r.m, l.m);
  } else {
    // The top 48 bits of the 80-bit product; the 32 below are dropped.
    W = ProductTopBits(l.m, r.m);
  }
  if (W < kWorkingTop) {  // bit 47 clear: one place left, a zero enters
    W <<= 1;
    --E;
  }
  return RoundGuardByte(negative, E, W, place);
}

// (mL × 2^41) div mR, the quotient that restoring division develops bit by
// bit, here in one 128-by-64-bit division. The quotient fits in 42 bits, as
// the top 64 bits of the dividend, mL div 2^23, are below mR. The reference
// that the other two forms are held to: for most compilers a 128-bit
// division is a call of a library routine.
[[gnu::always_inline]] inline std::uint64_t PortableQuotientBits(std::uint64_t mL,
                                                                 std::uint64_t mR) {
  return static_cast<std::uint64_t>((Uint128{mL} << 41) / mR);
}

// The same quotient in two 64-bit divisions: mL × 2^20 by mR gives the top
// 21 bits and a remainder below mR, which shifted 21 places and divided again
// gives the low 21. Both dividends fit in 61 bits.
[[gnu::always_inline]] inline std::uint64_t TwoStepQuotientBits(std::uint64_t mL,
                                                                std::uint64_t mR) {
  const std::uint64_t high = (mL << 20) / mR;
  const std::uint64_t remainder = (mL << 20) - high * mR;
  return high << 21 | (remainder << 21) / mR;
}

// The same quotient, by the one rule for every build: where the compiler's
// target divides 128 bits by 64 in one instruction (x86-64's divq), that
// instruction, which takes about two thirds of the time of two dependent
// 64-bit divisions; everywhere else the two 64-bit divisions, which the
// target has as instructions, where the 128-bit division would be a call.
[[gnu::always_inline]] inline std::uint64_t QuotientBits(std::uint64_t mL, std::uint64_t mR) {
#if defined(__x86_64__)
  const Uint128 dividend = Uint128{mL} << 41;
  std::uint64_t quotient;
  std::uint64_t remainder;
  asm("divq %[divisor]"
      : "=a"(quotient), "=d"(remainder)
      : "a"(static_cast<std::uint64_t>(dividend)),
        "d"(static_cast<std::uint64_t>(dividend >> 64)), [divisor] "rm"(mR));
  return quotient;
#else
  return TwoStepQuotientBits(mL, mR);
#endif
}

[[gnu::always_inline]] inline UnpackedReal6 Quotient(UnpackedReal6 l, UnpackedReal6 r,
                                                     const CallPlace& place) {
  if (r.e == 0) [[unlikely]] RunErrorStop(kDivisionByZero, place);  // before the dividend
  if (l.e == 0) return kZero;
  const bool negative = l.negative != r.negative;
  const int wide = l.m >= r.m ? 1 : 0;  // the quotient then has 42 bits, else 41
  const int E = l.e - r.e + 128 + wide;

  // The 40 kept bits of the quotient and the one rounding bit below them.
  // Placed as W with the rounding bit as the first guard bit and zeros after
  // it, guard-byte rounding adds it in, carries, and checks the range as
  // division must.
  const std::uint64_t keptAndRoundingBit = QuotientBits(l.m, r.m) >> wide;
  return RoundGuardByte(negative, E, keptAndRoundingBit << 7, place);
}

[[gnu::always_inline]] inline UnpackedReal6 TimesTen(UnpackedReal6 y,
                                                     const CallPlace& place) {
  if (y.e == 0) return kZero;
  std::uint64_t W = y.m * 256 + (y.m * 256) / 4;  // 1.25 × m × 256, exactly
  int E = y.e + 3;                                // × 1.25 × 8 is × 10
  if (W >= kWorkingLimit) {                       // W is even here: no bit is lost
    W >>= 1;
    ++E;
  }
  return RoundGuardByte(false, E, W, place);
}

[[gnu::always_inline]] inline UnpackedReal6 Negated(UnpackedReal6 x) {
  x.negative = !x.negative;
  return x;
}

[[gnu::always_inline]] inline Real6 Packed(UnpackedReal6 x) {
  return PackReal6(x.negative, x.e, x.m);
}


// The square root of a positive x, by the iteration y ← (x / y + y) / 2 from
// a start with x's significand under half of x's exponent. The iteration
// goes on while the change next - y has an exponent byte at the start's
// threshold or above; a zero change has exponent byte 0 and ends it too. The
// root is the last next estimate.

// The start: x's significand, with half of x's exponent rounded towards
// minus infinity (the shift of a negative number is arithmetic), positive.
[[gnu::always_inline]] inline UnpackedReal6 RootStart(UnpackedReal6 x) {
  return {false, 128 + ((x.e - 128) >> 1), x.m};
}

// A change whose exponent byte is below this ends the iteration.
[[gnu::always_inline]] inline int RootThreshold(UnpackedReal6 start) { return start.e - 20; }

// (x / y + y) / 2, given the quotient x / y: the sum, halved exactly by
// lowering its exponent byte by one.
[[gnu::always_inline]] inline UnpackedReal6 NextRoot(UnpackedReal6 quotient, UnpackedReal6 y,
                                                     const CallPlace& place) {
  UnpackedReal6 next = Sum(quotient, y, place);
  next.e -= 1;
  return next;
}

// One step of the iteration from the estimate y, by the general rule.
[[gnu::always_inline]] inline UnpackedReal6 RootStep(UnpackedReal6 x, UnpackedReal6 y,
                                                     const CallPlace& place) {
  return NextRoot(Quotient(x, y, place), y, place);
}

// next - y, whose exponent byte decides whether the iteration goes on.
[[gnu::always_inline]] inline UnpackedReal6 RootChange(UnpackedReal6 next, UnpackedReal6 y,
                                                       const CallPlace& place) {
  return Sum(next, Negated(y), place);
}

// x / start without dividing: the start has x's significand, so the
// quotient's significand is 2^39, and its exponent byte is x's less the
// start's plus 129.
[[gnu::always_inline]] inline UnpackedReal6 FirstRootQuotient(UnpackedReal6 x,
                                                              UnpackedReal6 start) {
  return {false, x.e - start.e + 129, std::uint64_t{1} << 39};
}

// Whether next is the significand of the square root's step from the
// estimate y of the root of x, for the kind of step the iteration meets near
// the root. x / y has y's exponent byte when wide, given as 2 y.e - x.e - 128,
// is 1 with mx >= my or 0 with mx < my; the halved sum keeps y's exponent
// byte when next is below 2^40. With Q the exact quotient of the
// significands and mq the significand that RealDivide rounds it to, for
// every integer n below 2^40, each line following from the one before:
//   (1) Q = mx × 2^(40 - wide) / my, with 2^39 <= Q < 2^40 - 1/2
//   (2) mq = floor(Q + 1/2), from 2^39 to 2^40 - 1
//   (3) step = floor((mq + my + 1) / 2)
//   (4) n = step  <=>  2n - my - 1 <= mq <= 2n - my
//   (5)           <=>  2n - my - 3/2 <= Q < 2n - my + 1/2
//   (6)           <=>  (4n - 2my - 3) × my <= 2Q × my < (4n - 2my + 1) × my
// In (1), Q is at least 2^39 as mx >= my when wide is 1 and 2 mx > my when
// it is 0; Q is below 2^40 - 1/2 as the integer mx is at most 2 my - 1, or
// my - 1, and my < 2^40. In (2), the rounding bit added to the top of
// floor(2Q) gives (floor(2Q) + 1) div 2 = floor(Q + 1/2), with no carry out
// of the 40 bits. In (3), the sum (mq + my) × 256 always reaches 2^48:
// shifted once (no bit is lost), rounded and halved, it is step under y's
// exponent byte. In (6), 2Q × my = mx × 2^(41 - wide) is the integer
// twiceDividend.
[[gnu::always_inline]] inline bool IsShortRootStep(Uint128 twiceDividend, std::uint64_t mx,
                                                   int wide, std::uint64_t my,
                                                   std::uint64_t next) {
  __extension__ typedef __int128 Int128;
  // The conditions are combined without branches of their own: the caller
  // takes one branch on the whole proof, nearly always the same way.
  const bool shortKind = (wide == (mx >= my ? 1 : 0)) & (next < (std::uint64_t{1} << 40));
  const auto divisor = static_cast<std::int64_t>(my);
  const std::int64_t low = static_cast<std::int64_t>(4 * next) - 2 * divisor - 3;
  // Negative differences wrap to beyond any 4 my.
  const auto above = static_cast<Uint128>(static_cast<Int128>(twiceDividend) - Int128{low} * divisor);
  return shortKind & (above < Uint128{4 * my});
}

// The short way through the iteration, for the steps of the short kind (x / y
// and the next estimate both have y's exponent byte): a double estimate of
// each next significand, rounded to an integer, taken only once
// IsShortRootStep proves it the step's own. Takes such steps from y, which
// it leaves at the last estimate reached. True when the iteration ended
// there, y being the root; false when a step is of another kind or fails the
// proof, and the general rule goes on from y.
[[gnu::always_inline]] inline bool ShortRootSteps(UnpackedReal6 x, UnpackedReal6& y,
                                                  int threshold, const CallPlace& place) {
  const int wide = 2 * y.e - x.e - 128;  // the quotient's, if it has y's exponent byte
  if (y.e > 253 || (wide != 0 && wide != 1)) return false;
  // The step's significand is Q / 2 + my / 2 + 1/4 rounded to the nearest
  // integer, a half upwards; Q / 2 is dividend / my.
  const double dividend = static_cast<double>(x.m) * (wide == 1 ? 0x1p38 : 0x1p39);
  const Uint128 twiceDividend = Uint128{x.m} << (41 - wide);
  double estimate = static_cast<double>(y.m);
  for (;;) {
    const double half = dividend / estimate + (0.5 * estimate + 0.25);
    const double rounded = (half + 0x1p52) - 0x1p52;  // to the nearest integer
    const auto m = static_cast<std::uint64_t>(static_cast<std::int64_t>(rounded));
    if (!IsShortRootStep(twiceDividend, x.m, wide, y.m, m)) [[unlikely]] return false;
    const UnpackedReal6 next{false, y.e, m};
    const bool ended = RootChange(next, y, place).e < threshold;
    y = next;
    if (ended) return true;
    estimate = rounded;
  }
}

// The root of a positive, nonzero x: the first step without dividing, then
// the short way for as long as it holds, the general rule when it does not.
[[gnu::always_inline]] inline UnpackedReal6 Root(UnpackedReal6 x, const CallPlace& place) {
  const UnpackedReal6 start = RootStart(x);
  const int threshold = RootThreshold(start);
  UnpackedReal6 y = start;
  UnpackedReal6 next = NextRoot(FirstRootQuotient(x, start), start, place);
  while (RootChange(next, y, place).e >= threshold) {
    y = next;
    if (ShortRootSteps(x, y, threshold, place)) return y;
    next = RootStep(x, y, place);
  }
  return next;
}

// The iteration one step at a time, packed, for the tests to follow it
// through: RealSquareRootStart(x).y, then RealSquareRootStep until a step's
// change has an exponent byte below the threshold, gives RealSquareRoot(x).
struct SquareRootStart {
  Real6 y;        // the start
  int threshold;  // a change whose exponent byte is below this ends the iteration
};
struct SquareRootStep {
  Real6 next;    // (x / y + y) / 2
  Real6 change;  // next - y
};

// The start for a positive, nonzero x.
inline SquareRootStart RealSquareRootStart(Real6 x) {
  const UnpackedReal6 start = RootStart(UnpackReal6(x));
  return {Packed(start), RootThreshold(start)};
}

// One step from the estimate y of the square root of a positive x.
inline SquareRootStep RealSquareRootStep(Real6 x, Real6 y, CallPlace place = CallPlace::Here()) {
  const UnpackedReal6 estimate = UnpackReal6(y);
  const UnpackedReal6 next = RootStep(UnpackReal6(x), estimate, place);
  return {Packed(next), Packed(RootChange(next, estimate, place))};
}

}  // namespace real6_detail
