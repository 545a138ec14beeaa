// ns per call of each Real6 operation beside the same operation on double,
// and of FormatReal beside snprintf and std::to_chars, over a few thousand
// varied operands so that nothing folds into a constant.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "quadsolve/real6.h"
#include "quadsolve/realtext.h"

namespace {

constexpr std::size_t kCount = 4096;  // operands per array, a power of two
constexpr std::size_t kMask = kCount - 1;

double ToDouble(Real6 x) {
  const UnpackedReal6 u = UnpackReal6(x);
  const double magnitude = std::ldexp(static_cast<double>(u.m), u.e - 168);
  return u.negative ? -magnitude : magnitude;
}

// Operands with exponent bytes from 100 to 160 (2^-29 to 2^31), random
// significands and signs; positive ones for the square root.
struct Operands {
  std::vector<Real6> left, right, positive;
  std::vector<double> leftDouble, rightDouble, positiveDouble;
};

const Operands& TheOperands() {
  static const Operands operands = [] {
    Operands o;
    std::mt19937_64 random(12345);
    std::uniform_int_distribution<int> exponent(100, 160);
    std::uniform_int_distribution<std::uint64_t> significand(std::uint64_t{1} << 39,
                                                             (std::uint64_t{1} << 40) - 1);
    for (std::size_t i = 0; i < kCount; ++i) {
      // A quarter of them with the short significands of small integers.
      const std::uint64_t mask = i % 4 == 0 ? ~std::uint64_t{0xFFFFFF} : ~std::uint64_t{0};
      o.left.push_back(PackReal6(random() & 1, exponent(random), significand(random) & mask));
      o.right.push_back(PackReal6(random() & 1, exponent(random), significand(random)));
      o.positive.push_back(PackReal6(false, exponent(random), significand(random)));
    }
    for (std::size_t i = 0; i < kCount; ++i) {
      o.leftDouble.push_back(ToDouble(o.left[i]));
      o.rightDouble.push_back(ToDouble(o.right[i]));
      o.positiveDouble.push_back(ToDouble(o.positive[i]));
    }
    return o;
  }();
  return operands;
}

template <typename Operation>
void Binary(benchmark::State& state, Operation operation) {
  const Operands& o = TheOperands();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(operation(o.left[i], o.right[i]));
    i = (i + 1) & kMask;
  }
}

template <typename Operation>
void BinaryDouble(benchmark::State& state, Operation operation) {
  const Operands& o = TheOperands();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(operation(o.leftDouble[i], o.rightDouble[i]));
    i = (i + 1) & kMask;
  }
}

void AddReal6(benchmark::State& state) {
  Binary(state, [](Real6 a, Real6 b) { return RealAdd(a, b); });
}
void AddDouble(benchmark::State& state) {
  BinaryDouble(state, [](double a, double b) { return a + b; });
}
void SubtractReal6(benchmark::State& state) {
  Binary(state, [](Real6 a, Real6 b) { return RealSubtract(a, b); });
}
void SubtractDouble(benchmark::State& state) {
  BinaryDouble(state, [](double a, double b) { return a - b; });
}
void MultiplyReal6(benchmark::State& state) {
  Binary(state, [](Real6 a, Real6 b) { return RealMultiply(a, b); });
}
void MultiplyDouble(benchmark::State& state) {
  BinaryDouble(state, [](double a, double b) { return a * b; });
}
void DivideReal6(benchmark::State& state) {
  Binary(state, [](Real6 a, Real6 b) { return RealDivide(a, b); });
}
void DivideDouble(benchmark::State& state) {
  BinaryDouble(state, [](double a, double b) { return a / b; });
}

void SquareRootReal6(benchmark::State& state) {
  const Operands& o = TheOperands();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RealSquareRoot(o.positive[i]));
    i = (i + 1) & kMask;
  }
}
void SquareRootDouble(benchmark::State& state) {
  const Operands& o = TheOperands();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::sqrt(o.positiveDouble[i]));
    i = (i + 1) & kMask;
  }
}

void FormatRealExponent(benchmark::State& state) {
  const Operands& o = TheOperands();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatReal(o.right[i], -11));
    i = (i + 1) & kMask;
  }
}
void SnprintfExponent(benchmark::State& state) {
  const Operands& o = TheOperands();
  std::size_t i = 0;
  char text[32];
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%.10E", o.rightDouble[i]));
    benchmark::DoNotOptimize(text);
    i = (i + 1) & kMask;
  }
}
void ToCharsExponent(benchmark::State& state) {
  const Operands& o = TheOperands();
  std::size_t i = 0;
  char text[32];
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::to_chars(text, text + sizeof text, o.rightDouble[i],
                                           std::chars_format::scientific, 10));
    benchmark::DoNotOptimize(text);
    i = (i + 1) & kMask;
  }
}

}  // namespace

BENCHMARK(AddReal6);
BENCHMARK(AddDouble);
BENCHMARK(SubtractReal6);
BENCHMARK(SubtractDouble);
BENCHMARK(MultiplyReal6);
BENCHMARK(MultiplyDouble);
BENCHMARK(DivideReal6);
BENCHMARK(DivideDouble);
BENCHMARK(SquareRootReal6);
BENCHMARK(SquareRootDouble);
BENCHMARK(FormatRealExponent);
BENCHMARK(SnprintfExponent);
BENCHMARK(ToCharsExponent);

BENCHMARK_MAIN();
