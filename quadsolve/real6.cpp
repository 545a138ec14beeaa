#include "quadsolve/real6.h"

#include <cstdint>

#include "console/console.h"

using namespace real6_detail;

namespace {

// The square root's start: x's significand, with half of x's exponent
// rounded towards minus infinity (the shift of a negative number is
// arithmetic), positive.
UnpackedReal6 RootStart(UnpackedReal6 x) { return {false, 128 + ((x.e - 128) >> 1), x.m}; }

// (x / y + y) / 2, given the quotient x / y: the sum, halved exactly by
// lowering its exponent byte by one.
[[gnu::always_inline]] inline UnpackedReal6 NextRoot(UnpackedReal6 quotient, UnpackedReal6 y,
                                                     const CallPlace& place) {
  UnpackedReal6 next = Sum(quotient, y, place);
  next.e -= 1;
  return next;
}

// x / start without dividing: the start has x's significand, so the
// quotient's significand is 2^39, and its exponent byte is x's less the
// start's plus 129.
UnpackedReal6 FirstRootQuotient(UnpackedReal6 x, UnpackedReal6 start) {
  return {false, x.e - start.e + 129, std::uint64_t{1} << 39};
}

}  // namespace

SquareRootStart RealSquareRootStart(Real6 x) {
  const UnpackedReal6 y = RootStart(UnpackReal6(x));
  return {Packed(y), y.e - 20};
}

SquareRootStep RealSquareRootStep(Real6 x, Real6 y, CallPlace place) {
  const UnpackedReal6 estimate = UnpackReal6(y);
  const UnpackedReal6 next = NextRoot(Quotient(UnpackReal6(x), estimate, place), estimate, place);
  return {Packed(next), Packed(Sum(next, Negated(estimate), place))};
}

Real6 RealSquareRoot(Real6 x, CallPlace place) {
  const UnpackedReal6 u = UnpackReal6(x);
  if (u.e == 0) return PackReal6(false, 0, 0);
  if (u.negative) RunErrorStop(kSquareRootOfNegative, place);
  const UnpackedReal6 start = RootStart(u);
  const int threshold = start.e - 20;
  // The steps stay unpacked; only the result is packed. The iteration goes
  // on while the change next - y has an exponent byte at the threshold or
  // above; a zero change has exponent byte 0 and ends it too.
  UnpackedReal6 y = start;
  UnpackedReal6 next = NextRoot(FirstRootQuotient(u, start), start, place);
  while (Sum(next, Negated(y), place).e >= threshold) {
    y = next;
    // The short way, while the steps are of the short kind (x / y and the
    // next estimate both have y's exponent byte): a double estimate of each
    // next significand, rounded to an integer, proved by IsShortRootStep to
    // be the step's own. The first that fails the proof, or a step of
    // another kind, leaves for the general rule below.
    const int wide = 2 * y.e - u.e - 128;  // the quotient's, if it has y's exponent byte
    if (y.e <= 253 && (wide == 0 || wide == 1)) {
      // The step's significand is Q / 2 + my / 2 + 1/4 rounded to the
      // nearest integer, a half upwards; Q / 2 is dividend / my.
      const double dividend = static_cast<double>(u.m) * (wide == 1 ? 0x1p38 : 0x1p39);
      const Uint128 twiceDividend = Uint128{u.m} << (41 - wide);
      double estimate = static_cast<double>(y.m);
      for (;;) {
        const double half = dividend / estimate + (0.5 * estimate + 0.25);
        const double rounded = (half + 0x1p52) - 0x1p52;  // to the nearest integer
        const auto m = static_cast<std::uint64_t>(static_cast<std::int64_t>(rounded));
        if (!IsShortRootStep(twiceDividend, u.m, wide, y.m, m)) [[unlikely]] break;
        next = {false, y.e, m};
        if (Sum(next, Negated(y), place).e < threshold) return Packed(next);
        y = next;
        estimate = rounded;
      }
    }
    next = NextRoot(Quotient(u, y, place), y, place);
  }
  return Packed(next);
}
