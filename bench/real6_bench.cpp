// ns per call of each Real6 operation beside the same operation on double,
// and of FormatReal beside snprintf and std::to_chars. Each runs twice:
// "hot" over 4096 operands that repeat, small enough for the caches and for
// the branch predictor to learn; "fresh" over 262144 operands, too many for
// any branch pattern to repeat within the predictor's reach, as a real
// caller's operands would be. A benchmark's name reads
// Operation/type/hot4096 or Operation/type/fresh262144; the two latency
// figures, of the significands' division, stand first.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "quadsolve/real6.h"
#include "quadsolve/realtext.h"

namespace {

constexpr std::size_t kHot = 4096;          // operands of the hot case, a power of two
constexpr std::size_t kFresh = 1u << 18;    // operands of the fresh case, a power of two

double ToDouble(Real6 x) {
  const UnpackedReal6 u = UnpackReal6(x);
  const double magnitude = std::ldexp(static_cast<double>(u.m), u.e - 168);
  return u.negative ? -magnitude : magnitude;
}

// Operands with exponent bytes from 100 to 160 (2^-29 to 2^31), random
// significands and signs; positive ones for the square root. A quarter of
// the left operands, drawn at random, have the short significands of small
// integers.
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
    for (std::size_t i = 0; i < kFresh; ++i) {
      const std::uint64_t mask = random() % 4 == 0 ? ~std::uint64_t{0xFFFFFF} : ~std::uint64_t{0};
      o.left.push_back(PackReal6(random() & 1, exponent(random), significand(random) & mask));
      o.right.push_back(PackReal6(random() & 1, exponent(random), significand(random)));
      o.positive.push_back(PackReal6(false, exponent(random), significand(random)));
    }
    for (std::size_t i = 0; i < kFresh; ++i) {
      o.leftDouble.push_back(ToDouble(o.left[i]));
      o.rightDouble.push_back(ToDouble(o.right[i]));
      o.positiveDouble.push_back(ToDouble(o.positive[i]));
    }
    return o;
  }();
  return operands;
}

// The loops below take operand i of the first count, count a power of two.
template <typename Operation>
void Binary(benchmark::State& state, std::size_t count, Operation operation) {
  const Operands& o = TheOperands();
  const std::size_t mask = count - 1;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(operation(o.left[i], o.right[i]));
    i = (i + 1) & mask;
  }
}

template <typename Operation>
void BinaryDouble(benchmark::State& state, std::size_t count, Operation operation) {
  const Operands& o = TheOperands();
  const std::size_t mask = count - 1;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(operation(o.leftDouble[i], o.rightDouble[i]));
    i = (i + 1) & mask;
  }
}

void AddReal6(benchmark::State& state, std::size_t count) {
  Binary(state, count, [](Real6 a, Real6 b) { return RealAdd(a, b); });
}
void AddDouble(benchmark::State& state, std::size_t count) {
  BinaryDouble(state, count, [](double a, double b) { return a + b; });
}
void SubtractReal6(benchmark::State& state, std::size_t count) {
  Binary(state, count, [](Real6 a, Real6 b) { return RealSubtract(a, b); });
}
void SubtractDouble(benchmark::State& state, std::size_t count) {
  BinaryDouble(state, count, [](double a, double b) { return a - b; });
}
void MultiplyReal6(benchmark::State& state, std::size_t count) {
  Binary(state, count, [](Real6 a, Real6 b) { return RealMultiply(a, b); });
}
void MultiplyDouble(benchmark::State& state, std::size_t count) {
  BinaryDouble(state, count, [](double a, double b) { return a * b; });
}
void DivideReal6(benchmark::State& state, std::size_t count) {
  Binary(state, count, [](Real6 a, Real6 b) { return RealDivide(a, b); });
}
void DivideDouble(benchmark::State& state, std::size_t count) {
  BinaryDouble(state, count, [](double a, double b) { return a / b; });
}

void SquareRootReal6(benchmark::State& state, std::size_t count) {
  const Operands& o = TheOperands();
  const std::size_t mask = count - 1;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RealSquareRoot(o.positive[i]));
    i = (i + 1) & mask;
  }
}
void SquareRootDouble(benchmark::State& state, std::size_t count) {
  const Operands& o = TheOperands();
  const std::size_t mask = count - 1;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::sqrt(o.positiveDouble[i]));
    i = (i + 1) & mask;
  }
}

void FormatRealExponent(benchmark::State& state, std::size_t count) {
  const Operands& o = TheOperands();
  const std::size_t mask = count - 1;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatReal(o.right[i], -11));
    i = (i + 1) & mask;
  }
}
void SnprintfExponent(benchmark::State& state, std::size_t count) {
  const Operands& o = TheOperands();
  const std::size_t mask = count - 1;
  std::size_t i = 0;
  char text[32];
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%.10E", o.rightDouble[i]));
    benchmark::DoNotOptimize(text);
    i = (i + 1) & mask;
  }
}
void ToCharsExponent(benchmark::State& state, std::size_t count) {
  const Operands& o = TheOperands();
  const std::size_t mask = count - 1;
  std::size_t i = 0;
  char text[32];
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::to_chars(text, text + sizeof text, o.rightDouble[i],
                                           std::chars_format::scientific, 10));
    benchmark::DoNotOptimize(text);
    i = (i + 1) & mask;
  }
}

// The latency of one division of a 40-bit significand, shifted up by 41
// bits, by another: what RealDivide waits for, and each step of the square
// root that is not of the short kind (the short steps divide in double and
// prove the result in integers). Here divisions follow one another, each
// waiting for the last: by the processor's own division where the build has
// one, by the two 64-bit divisions that the other builds take, and by the
// 128-bit division of the language.
template <std::uint64_t (*Divide)(std::uint64_t, std::uint64_t)>
void QuotientLatency(benchmark::State& state) {
  const std::uint64_t mL = 0x9876543210;
  std::uint64_t mR = 0xB504F333F9;
  for (auto _ : state) {
    const std::uint64_t q = Divide(mL, mR);
    mR = ((q >> 2) & 0x7FFFFFFFFF) | std::uint64_t{1} << 39;  // a significand again
    benchmark::DoNotOptimize(mR);
  }
}

struct Entry {
  const char* name;  // Operation/type
  void (*run)(benchmark::State&, std::size_t);
};

constexpr Entry kEntries[] = {
    {"Add/Real6", AddReal6},
    {"Add/double", AddDouble},
    {"Subtract/Real6", SubtractReal6},
    {"Subtract/double", SubtractDouble},
    {"Multiply/Real6", MultiplyReal6},
    {"Multiply/double", MultiplyDouble},
    {"Divide/Real6", DivideReal6},
    {"Divide/double", DivideDouble},
    {"SquareRoot/Real6", SquareRootReal6},
    {"SquareRoot/double", SquareRootDouble},
    {"FormatExponent/Real6", FormatRealExponent},
    {"FormatExponent/snprintf", SnprintfExponent},
    {"FormatExponent/to_chars", ToCharsExponent},
};

// Each benchmark hot, then fresh, so that the two stand side by side.
void RegisterAll() {
  benchmark::RegisterBenchmark("QuotientBits/dependent/latency",
                               QuotientLatency<real6_detail::QuotientBits>);
  benchmark::RegisterBenchmark("PortableQuotientBits/dependent/latency",
                               QuotientLatency<real6_detail::PortableQuotientBits>);
  benchmark::RegisterBenchmark("TwoStepQuotientBits/dependent/latency",
                               QuotientLatency<real6_detail::TwoStepQuotientBits>);
  for (const Entry& entry : kEntries) {
    for (const auto& [label, count] : {std::pair{"hot4096", kHot}, std::pair{"fresh262144", kFresh}}) {
      const std::string name = std::string(entry.name) + "/" + label;
      benchmark::RegisterBenchmark(name.c_str(), [run = entry.run, count = count](
                                                     benchmark::State& state) { run(state, count); });
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
