#include "quadsolve/real6.h"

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
  for (;;) {
    const RootStep step = NextRoot(quotient, y, place);
    y = step.next;
    // A zero change has exponent byte 0 and ends the iteration too.
    if (step.change.e < threshold) return Packed(y);
    quotient = Quotient(u, y, place);
  }
}
