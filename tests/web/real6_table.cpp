// Prints a table of Real6 operations and their results: every operation on
// operand pairs from boundary exponents crossed with significand patterns,
// and on random pairs, the square root and the text forms of each operand.
// The same source built for Linux and for WebAssembly must print the same
// table, byte for byte.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/platform/scripted/scripted.h"
#include "quadsolve/real6.h"
#include "quadsolve/realtext.h"

namespace {

std::string Hex(Real6 x) {
  char text[13];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", x.bytes[0], x.bytes[1], x.bytes[2],
                x.bytes[3], x.bytes[4], x.bytes[5]);
  return text;
}

Real6 Make(bool negative, int e, std::uint64_t m) {
  Real6 x{};
  x.bytes[0] = static_cast<std::uint8_t>(e);
  for (int i = 1; i <= 5; ++i) x.bytes[i] = static_cast<std::uint8_t>(m >> (8 * (i - 1)));
  x.bytes[5] = static_cast<std::uint8_t>((x.bytes[5] & 0x7F) | (negative ? 0x80 : 0));
  return x;
}

// The result's six bytes, or the error the operation stopped with.
std::string Outcome(const std::function<Real6()>& op) {
  ScriptReset();
  ConsoleStartUp(ScriptedPlatform());
  try {
    return Hex(op());
  } catch (const ScriptExit& exit) {
    return "E" + std::to_string(exit.status);
  }
}

std::uint64_t state = 0x9E3779B97F4A7C15u;
std::uint64_t Random() {  // splitmix64
  std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

void Pair(Real6 x, Real6 y) {
  std::printf("%s %s + %s - %s * %s / %s\n", Hex(x).c_str(), Hex(y).c_str(),
              Outcome([&] { return RealAdd(x, y); }).c_str(),
              Outcome([&] { return RealSubtract(x, y); }).c_str(),
              Outcome([&] { return RealMultiply(x, y); }).c_str(),
              Outcome([&] { return RealDivide(x, y); }).c_str());
}

void Single(Real6 x) {
  std::printf("%s sqrt %s ten %s text %s|%s|%s\n", Hex(x).c_str(),
              Outcome([&] { return RealSquareRoot(x); }).c_str(),
              Outcome([&] { return RealTimesTen(x); }).c_str(), FormatReal(x, -11).c_str(),
              FormatReal(x, 3).c_str(), FormatReal(x, -2).c_str());
}

}  // namespace

#ifdef __EMSCRIPTEN__
// Built for node, the table has no console of a system: a run gets the
// scripted one.
const ConsolePlatform& ChooseConsolePlatform() { return ScriptedPlatform(); }
#endif

int main() {
  std::vector<Real6> operands = {Real6{}};
  const int exponents[] = {1, 2, 3, 40, 64, 100, 127, 128, 129, 130, 150, 200, 253, 254, 255};
  const std::uint64_t top = std::uint64_t{1} << 39;
  const std::uint64_t significands[] = {top, top + 1, (top << 1) - 1, top | 0x5555555555u,
                                        top | 0x2AAAAAAAAAu, top | 0x0000FFFFFFu, top | 0x7FFF000000u};
  for (int e : exponents) {
    for (std::uint64_t m : significands) {
      operands.push_back(Make(false, e, m));
      operands.push_back(Make(true, e, m));
    }
  }
  for (Real6 x : operands) {
    Single(x);
    for (Real6 y : operands) Pair(x, y);
  }
  // Random operands, their exponents mostly near each other's, so that sums
  // keep bits of both.
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t bits = Random();
    int e = 1 + static_cast<int>(bits % 255);
    int f = e + static_cast<int>((bits >> 8) % 81) - 40;
    if (f < 1 || f > 255) f = e;
    Real6 x = Make((bits >> 16) & 1, e, top | (Random() & (top - 1)));
    Real6 y = Make((bits >> 17) & 1, f, top | (Random() & (top - 1)));
    Pair(x, y);
    if (i % 4 == 0) Single(x);
  }
}
