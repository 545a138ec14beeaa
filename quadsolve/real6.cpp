#include "quadsolve/real6.h"

#include <bit>
#include <cstdint>

#include "console/console.h"

namespace {

__extension__ typedef unsigned __int128 Uint128;

constexpr std::uint64_t kWorkingTop = std::uint64_t{1} << 47;    // the leading bit of W
constexpr std::uint64_t kWorkingLimit = std::uint64_t{1} << 48;  // W has 48 bits
constexpr std::uint64_t kLow24 = 0xFFFFFF;                       // the bits a short factor lacks

constexpr std::uint16_t kDivisionByZero = 200;
constexpr std::uint16_t kOverflow = 205;
constexpr std::uint16_t kSquareRootOfNegative = 207;

constexpr UnpackedReal6 kZero{false, 0, 0};

// The operations work on unpacked values and are packed once, on the way
// out; the square root's iteration stays unpacked throughout.

// Guard-byte rounding, the last step of every operation that builds a working
// significand W (40 kept bits, then 8 guard bits, bit 47 set) under the
// provisional exponent E. Adding half of the last kept bit rounds to nearest
// on the first guard bit, an exact half away from zero.
UnpackedReal6 RoundGuardByte(bool negative, int E, std::uint64_t W,
                             const std::source_location& place) {
  W += 128;
  if (W >= kWorkingLimit) {  // the carry ran out of the 48 bits: 2^39 in the next binade
    W = kWorkingTop;
    ++E;
  }
  if (E <= 0) return kZero;  // underflow gives zero, and is no error
  if (E >= 256) RunErrorStop(kOverflow, place);
  return {negative, E, W >> 8};
}

// left + right. RealAdd and RealSubtract differ only in the sign that right
// enters with.
UnpackedReal6 Sum(UnpackedReal6 left, UnpackedReal6 right, const std::source_location& place) {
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
      if (++E == 256) RunErrorStop(kOverflow, place);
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
std::uint64_t ShortFactorW(std::uint64_t shortM, std::uint64_t otherM) {
  const std::uint64_t H = shortM >> 24;
  const std::uint64_t R2 = otherM >> 24;
  const std::uint64_t R1 = (otherM >> 8) & 0xFFFF;
  const std::uint64_t R0 = otherM & 0xFF;
  return H * R2 * 65536 + H * R1 + (H >> 8) * R0;
}

UnpackedReal6 Product(UnpackedReal6 l, UnpackedReal6 r, const std::source_location& place) {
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
    W = static_cast<std::uint64_t>((Uint128{l.m} * r.m) >> 32);
  }
  const int shift = W < kWorkingTop ? 1 : 0;  // bit 47 clear: one place left, a zero enters
  W <<= shift;
  E -= shift;
  return RoundGuardByte(negative, E, W, place);
}

// (mL × 2^41) div mR, the quotient that restoring division develops bit by
// bit, here in one 128-by-64-bit division. The quotient fits in 42 bits, as
// the top 64 bits of the dividend, mL div 2^23, are below mR.
std::uint64_t QuotientBits(std::uint64_t mL, std::uint64_t mR) {
  const Uint128 dividend = Uint128{mL} << 41;
#if defined(__x86_64__)
  std::uint64_t quotient;
  std::uint64_t remainder;
  asm("divq %[divisor]"
      : "=a"(quotient), "=d"(remainder)
      : "a"(static_cast<std::uint64_t>(dividend)),
        "d"(static_cast<std::uint64_t>(dividend >> 64)), [divisor] "rm"(mR));
  return quotient;
#else
  return static_cast<std::uint64_t>(dividend / mR);
#endif
}

UnpackedReal6 Quotient(UnpackedReal6 l, UnpackedReal6 r, const std::source_location& place) {
  if (r.e == 0) RunErrorStop(kDivisionByZero, place);  // before the dividend is looked at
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

UnpackedReal6 TimesTen(UnpackedReal6 y) {
  if (y.e == 0) return kZero;
  std::uint64_t W = y.m * 256 + (y.m * 256) / 4;  // 1.25 × m × 256, exactly
  int E = y.e + 3;                                // × 1.25 × 8 is × 10
  if (W >= kWorkingLimit) {                       // W is even here: no bit is lost
    W >>= 1;
    ++E;
  }
  return RoundGuardByte(false, E, W, std::source_location::current());
}

UnpackedReal6 Negated(UnpackedReal6 x) {
  x.negative = !x.negative;
  return x;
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
RootStep NextRoot(UnpackedReal6 quotient, UnpackedReal6 y, const std::source_location& place) {
  UnpackedReal6 next = Sum(quotient, y, place);
  next.e -= 1;  // halved exactly: the exponent byte lowered by one
  return {next, Sum(next, Negated(y), place)};
}

}  // namespace

Real6 RealFromInteger(std::int32_t n) {
  if (n == 0) return PackReal6(false, 0, 0);
  const std::uint32_t magnitude =
      n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
  const int k = std::bit_width(magnitude);  // 1 to 32
  return PackReal6(n < 0, 128 + k, std::uint64_t{magnitude} << (40 - k));
}

Real6 RealAdd(Real6 left, Real6 right, std::source_location place) {
  const UnpackedReal6 sum = Sum(UnpackReal6(left), UnpackReal6(right), place);
  return PackReal6(sum.negative, sum.e, sum.m);
}

Real6 RealSubtract(Real6 left, Real6 right, std::source_location place) {
  const UnpackedReal6 sum = Sum(UnpackReal6(left), Negated(UnpackReal6(right)), place);
  return PackReal6(sum.negative, sum.e, sum.m);
}

Real6 RealMultiply(Real6 left, Real6 right, std::source_location place) {
  const UnpackedReal6 product = Product(UnpackReal6(left), UnpackReal6(right), place);
  return PackReal6(product.negative, product.e, product.m);
}

Real6 RealDivide(Real6 left, Real6 right, std::source_location place) {
  const UnpackedReal6 quotient = Quotient(UnpackReal6(left), UnpackReal6(right), place);
  return PackReal6(quotient.negative, quotient.e, quotient.m);
}

Real6 RealTimesTen(Real6 y) {
  const UnpackedReal6 product = TimesTen(UnpackReal6(y));
  return PackReal6(product.negative, product.e, product.m);
}

SquareRootStart RealSquareRootStart(Real6 x) {
  const UnpackedReal6 y = RootStart(UnpackReal6(x));
  return {PackReal6(y.negative, y.e, y.m), y.e - 20};
}

SquareRootStep RealSquareRootStep(Real6 x, Real6 y, std::source_location place) {
  const UnpackedReal6 estimate = UnpackReal6(y);
  const RootStep step = NextRoot(Quotient(UnpackReal6(x), estimate, place), estimate, place);
  return {PackReal6(step.next.negative, step.next.e, step.next.m),
          PackReal6(step.change.negative, step.change.e, step.change.m)};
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
  for (;;) {
    const RootStep step = NextRoot(quotient, y, place);
    y = step.next;
    // A zero change has exponent byte 0 and ends the iteration too.
    if (step.change.e < threshold) return PackReal6(y.negative, y.e, y.m);
    quotient = Quotient(u, y, place);
  }
}
