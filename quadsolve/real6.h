// Real6: the six-byte real of the quadratic solver, with a power-of-two
// exponent and a 40-bit significand, and its arithmetic. Every result is
// worked out in integers, step by step, so that its six bytes follow from the
// operands alone.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <source_location>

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
inline UnpackedReal6 UnpackReal6(Real6 x) {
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
inline Real6 PackReal6(bool negative, int e, std::uint64_t m) {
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

// n exactly, for every 32-bit value.
Real6 RealFromInteger(std::int32_t n);

// left + right. A sum beyond the range stops the program with 205.
Real6 RealAdd(Real6 left, Real6 right,
              std::source_location place = std::source_location::current());

// left - right, which is left + (right negated). Stops with 205 like RealAdd.
Real6 RealSubtract(Real6 left, Real6 right,
                   std::source_location place = std::source_location::current());

// left × right. A product beyond the range stops the program with 205.
Real6 RealMultiply(Real6 left, Real6 right,
                   std::source_location place = std::source_location::current());

// left ÷ right. A zero divisor stops the program with 200, whatever the
// dividend; a quotient beyond the range stops it with 205.
Real6 RealDivide(Real6 left, Real6 right,
                 std::source_location place = std::source_location::current());

// The square root of x. A negative x stops the program with 207.
Real6 RealSquareRoot(Real6 x, std::source_location place = std::source_location::current());

// 10 × abs(y), always positive. Its callers keep y well inside the range.
Real6 RealTimesTen(Real6 y);

// The square root's iteration, one step at a time. RealSquareRoot starts at
// RealSquareRootStart(x).y and takes steps until the exponent byte of a
// step's change falls below the start's threshold; its result is the last
// next estimate.
struct SquareRootStart {
  Real6 y;        // x's significand under half of x's exponent, positive
  int threshold;  // a change whose exponent byte is below this ends the iteration
};
struct SquareRootStep {
  Real6 next;    // (x / y + y) / 2
  Real6 change;  // next - y
};

// The starting estimate for a positive, nonzero x.
SquareRootStart RealSquareRootStart(Real6 x);

// One step from the estimate y of the square root of a positive x.
SquareRootStep RealSquareRootStep(Real6 x, Real6 y,
                                  std::source_location place = std::source_location::current());
