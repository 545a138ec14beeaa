// ns per Real6 operation, with nothing but the standard library, so that the
// same source runs natively and as WebAssembly under node and the two can be
// set side by side (bench/wasm-ratio.sh). Each operation runs over 4096
// operands that repeat, as real6_bench's hot case does, in rounds of at least
// a fifth of a second; the best of five rounds is printed, one line each:
//   OPERATION NS_PER_CALL
// and last a checksum of every result, which keeps the results alive and
// must be the same in both builds.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "quadsolve/real6.h"

namespace {

constexpr std::size_t kCount = 4096;  // a power of two

struct Operands {
  std::vector<Real6> left, right, positive;
};

// Exponent bytes 100 to 160, random significands and signs, a quarter of the
// left operands with the short significands of small integers.
Operands MakeOperands() {
  Operands o;
  std::mt19937_64 random(12345);
  for (std::size_t i = 0; i < kCount; ++i) {
    const auto exponent = [&] { return static_cast<int>(100 + random() % 61); };
    const auto significand = [&] {
      return (std::uint64_t{1} << 39) | (random() & ((std::uint64_t{1} << 39) - 1));
    };
    // One draw after another, in the same order in every build.
    const std::uint64_t mask = random() % 4 == 0 ? ~std::uint64_t{0xFFFFFF} : ~std::uint64_t{0};
    for (std::vector<Real6>* operands : {&o.left, &o.right, &o.positive}) {
      const bool negative = operands != &o.positive && (random() & 1) != 0;
      const int e = exponent();
      const std::uint64_t m = significand() & (operands == &o.left ? mask : ~std::uint64_t{0});
      operands->push_back(PackReal6(negative, e, m));
    }
  }
  return o;
}

std::uint64_t checksum = 0;     // of each operation's first pass
volatile std::uint64_t sink;    // of every pass, so that none is left out

std::uint64_t Mixed(std::uint64_t sum, Real6 x) {
  const UnpackedReal6 u = UnpackReal6(x);
  return (sum * 31) ^ (u.m + static_cast<std::uint64_t>(u.e) + u.negative);
}

// One pass over the operands, everything it calls inlined into it, the
// operation included, as the operations are into their callers in the
// programs: left to the compiler, the WebAssembly build called each
// operation out of line and took its result back through memory, the
// native one called some of them and inlined others, and the ratios
// compared calls, not operations. A pass is a function of its own, called
// again and again, because the WebAssembly engine first runs each function
// as its baseline compiler made it and takes the optimised code only at a
// later call: a loop inside one long call would be timed unoptimised.
template <typename Operation>
[[gnu::noinline, gnu::flatten]] std::uint64_t Pass(Operation operation, std::uint64_t sum) {
  for (std::size_t i = 0; i < kCount; ++i) sum = Mixed(sum, operation(i));
  return sum;
}

template <typename Operation>
double NsPerCall(Operation operation) {
  using Clock = std::chrono::steady_clock;
  checksum = checksum * 1000003 ^ Pass(operation, 0);
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    std::size_t calls = 0;
    std::uint64_t sum = 0;
    const Clock::time_point start = Clock::now();
    Clock::duration spent{};
    do {
      sum = Pass(operation, sum);
      calls += kCount;
      spent = Clock::now() - start;
    } while (spent < std::chrono::milliseconds(200));
    sink = sum;
    const double ns = std::chrono::duration<double, std::nano>(spent).count() / calls;
    if (ns < best) best = ns;
  }
  return best;
}

}  // namespace

int main() {
  const Operands o = MakeOperands();
  const auto report = [](const char* name, double ns) { std::printf("%s %.3f\n", name, ns); };
  report("Add", NsPerCall([&](std::size_t i) { return RealAdd(o.left[i], o.right[i]); }));
  report("Subtract", NsPerCall([&](std::size_t i) { return RealSubtract(o.left[i], o.right[i]); }));
  report("Multiply", NsPerCall([&](std::size_t i) { return RealMultiply(o.left[i], o.right[i]); }));
  report("Divide", NsPerCall([&](std::size_t i) { return RealDivide(o.left[i], o.right[i]); }));
  report("SquareRoot", NsPerCall([&](std::size_t i) { return RealSquareRoot(o.positive[i]); }));
  std::printf("checksum %llu\n", static_cast<unsigned long long>(checksum));
  return 0;
}
