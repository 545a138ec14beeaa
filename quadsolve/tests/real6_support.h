// Helpers shared by the Real6 tests: six bytes to and from hexadecimal text,
// and an independent exact reference: the Real6 nearest to an exact rational
// value, an exact half away from zero, in the Real6 range.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quadsolve/real6.h"

__extension__ typedef unsigned __int128 Uint128;

// Six bytes from text such as "81 00 00 00 00 00", byte 0 first.
inline Real6 FromHex(const char* text) {
  Real6 x{};
  for (std::uint8_t& byte : x.bytes) {
    char* end = nullptr;
    byte = static_cast<std::uint8_t>(std::strtoul(text, &end, 16));
    text = end;
  }
  return x;
}

inline std::string Hex(Real6 x) {
  char text[18];
  std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X %02X", x.bytes[0], x.bytes[1],
                x.bytes[2], x.bytes[3], x.bytes[4], x.bytes[5]);
  return text;
}

inline Real6 I(std::int32_t n) { return RealFromInteger(n); }

// Bytes in the stored order from the sign, the exponent byte and the 40-bit
// significand, written out here rather than through PackReal6.
inline Real6 Make(bool negative, int e, std::uint64_t m) {
  Real6 x{};
  x.bytes[0] = static_cast<std::uint8_t>(e);
  for (int i = 1; i <= 5; ++i) x.bytes[i] = static_cast<std::uint8_t>(m >> (8 * (i - 1)));
  x.bytes[5] = static_cast<std::uint8_t>((x.bytes[5] & 0x7F) | (negative ? 0x80 : 0));
  return x;
}

inline int BitLength(Uint128 v) {
  const auto high = static_cast<std::uint64_t>(v >> 64);
  return high != 0 ? 128 - std::countl_zero(high)
                   : 64 - std::countl_zero(static_cast<std::uint64_t>(v));
}

// What the exact value becomes in Real6: overflow, or a value (zero for
// anything whose rounded exponent byte would be 0 or less).
struct Reference {
  bool overflow;
  Real6 value;
};

// The Real6 nearest to ±(num / den) × 2^p (num, den > 0; num below 2^86 and
// den below 2^42), an exact half rounded away from zero.
inline Reference NearestReal6(bool negative, Uint128 num, Uint128 den, int p) {
  // q = floor(num / den × 2^s) with 41 bits: the 40 bits to keep and the one
  // that decides the rounding.
  int s = 41 - (BitLength(num) - BitLength(den));
  auto scaled = [&](int shift) {
    return shift >= 0 ? (num << shift) / den : num / (den << -shift);
  };
  Uint128 q = scaled(s);
  while (q >= (Uint128{1} << 41)) q = scaled(--s);
  while (q < (Uint128{1} << 40)) q = scaled(++s);
  Uint128 kept = (q + 1) >> 1;
  // value ≈ kept × 2^(p - s + 1) = kept × 2^(e - 168)
  int e = p - s + 1 + 168;
  if (kept == (Uint128{1} << 40)) {
    kept >>= 1;
    ++e;
  }
  if (e >= 256) return {true, Real6{}};
  if (e <= 0) return {false, Real6{}};
  return {false, Make(negative, e, static_cast<std::uint64_t>(kept))};
}
