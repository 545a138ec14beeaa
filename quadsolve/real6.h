// Real6: the six-byte real of the quadratic solver, with a power-of-two
// exponent and a 40-bit significand, and the operations on it. Each result
// follows from the operands' six bytes alone, the same on every platform;
// the stored form and the arithmetic are in real6_arithmetic.h, inlined into
// every caller. An error stop names its caller's place, passed in by a
// defaulted CallPlace parameter.
#pragma once

#include <bit>
#include <cstdint>

#include "console/call_place.h"
#include "quadsolve/real6_arithmetic.h"

// n exactly, for every 32-bit value.
[[gnu::always_inline]] inline Real6 RealFromInteger(std::int32_t n) {
  if (n == 0) return PackReal6(false, 0, 0);
  const std::uint32_t magnitude =
      n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
  const int k = std::bit_width(magnitude);  // 1 to 32
  return PackReal6(n < 0, 128 + k, std::uint64_t{magnitude} << (40 - k));
}

// left + right. A sum beyond the range stops the program with 205.
[[gnu::always_inline]] inline Real6 RealAdd(
    Real6 left, Real6 right, CallPlace place = CallPlace::Here()) {
  using namespace real6_detail;
  return Packed(Sum(UnpackReal6(left), UnpackReal6(right), place));
}

// left - right, which is left + (right negated). Stops with 205 like RealAdd.
[[gnu::always_inline]] inline Real6 RealSubtract(
    Real6 left, Real6 right, CallPlace place = CallPlace::Here()) {
  using namespace real6_detail;
  return Packed(Sum(UnpackReal6(left), Negated(UnpackReal6(right)), place));
}

// left × right. A product beyond the range stops the program with 205.
[[gnu::always_inline]] inline Real6 RealMultiply(
    Real6 left, Real6 right, CallPlace place = CallPlace::Here()) {
  using namespace real6_detail;
  return Packed(Product(UnpackReal6(left), UnpackReal6(right), place));
}

// left ÷ right. A zero divisor stops the program with 200, whatever the
// dividend; a quotient beyond the range stops it with 205.
[[gnu::always_inline]] inline Real6 RealDivide(
    Real6 left, Real6 right, CallPlace place = CallPlace::Here()) {
  using namespace real6_detail;
  return Packed(Quotient(UnpackReal6(left), UnpackReal6(right), place));
}

// 10 × abs(y), always positive. Its callers keep y well inside the range;
// were the result beyond it, the stop (205) would name the caller's place.
[[gnu::always_inline]] inline Real6 RealTimesTen(
    Real6 y, CallPlace place = CallPlace::Here()) {
  using namespace real6_detail;
  return Packed(TimesTen(UnpackReal6(y), place));
}

// The square root of x. A negative x stops the program with 207.
Real6 RealSquareRoot(Real6 x, CallPlace place = CallPlace::Here());
