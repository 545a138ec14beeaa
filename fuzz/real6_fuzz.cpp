// Runs every real operation and the text form on arbitrary six-byte
// operands: each result is normalised or six zero bytes, each error stop is
// the one its operands call for, the square root is its iteration's steps
// taken one by one, and the texts have their fixed widths.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "console/console.h"
#include "console/platform/scripted/scripted.h"
#include "quadsolve/real6.h"
#include "quadsolve/realtext.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool IsZero(Real6 x) { return x.bytes[0] == 0; }
bool IsNegative(Real6 x) { return (x.bytes[5] & 0x80) != 0; }

// A result is six zero bytes whenever its exponent byte is zero.
void RequireNormal(Real6 x) {
  if (x.bytes[0] != 0) return;
  for (std::uint8_t b : x.bytes) Require(b == 0);
}

bool SameBytes(Real6 a, Real6 b) { return std::memcmp(a.bytes, b.bytes, 6) == 0; }

// The root of a positive x as its iteration defines it, one step at a time
// until a change's exponent byte is below the threshold; the iteration ends
// within 60 steps.
Real6 RootByItsSteps(Real6 x) {
  const real6_detail::SquareRootStart start = real6_detail::RealSquareRootStart(x);
  Real6 y = start.y;
  for (int steps = 0; steps < 60; ++steps) {
    const real6_detail::SquareRootStep step = real6_detail::RealSquareRootStep(x, y);
    y = step.next;
    if (step.change.bytes[0] < start.threshold) return y;
  }
  std::abort();
}

// Runs op; gives the error number it stopped with, or 0.
int StopOf(const std::function<void()>& op) {
  try {
    op();
  } catch (const ScriptExit& exit) {
    return exit.status;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 12) return 0;
  Real6 x, y;
  std::memcpy(x.bytes, data, 6);
  std::memcpy(y.bytes, data + 6, 6);
  ScriptReset();
  ConsoleStartUp(ScriptedPlatform());

  Real6 r = {};
  for (auto op : {RealAdd, RealSubtract, RealMultiply}) {
    int error = StopOf([&] { r = op(x, y, CallPlace::Here()); });
    Require(error == 0 || error == 205);
    if (error == 0) RequireNormal(r);
    ConsoleStartUp(ScriptedPlatform());
  }
  int error = StopOf([&] { r = RealDivide(x, y, CallPlace::Here()); });
  Require(IsZero(y) ? error == 200 : error == 0 || error == 205);
  if (error == 0) RequireNormal(r);
  ConsoleStartUp(ScriptedPlatform());

  error = StopOf([&] { r = RealSquareRoot(x, CallPlace::Here()); });
  Require(!IsZero(x) && IsNegative(x) ? error == 207 : error == 0);
  if (error == 0) {
    RequireNormal(r);
    Require(!IsNegative(r) || IsZero(r));
  }
  ConsoleStartUp(ScriptedPlatform());
  if (!IsZero(x) && !IsNegative(x)) Require(SameBytes(r, RootByItsSteps(x)));

  // The significands divide alike by the processor's division, by two
  // 64-bit divisions and by the 128-bit one.
  const UnpackedReal6 ux = UnpackReal6(x);
  const UnpackedReal6 uy = UnpackReal6(y);
  if (ux.e != 0 && uy.e != 0) {
    const std::uint64_t portable = real6_detail::PortableQuotientBits(ux.m, uy.m);
    Require(real6_detail::QuotientBits(ux.m, uy.m) == portable);
    Require(real6_detail::TwoStepQuotientBits(ux.m, uy.m) == portable);
    // And their product's top bits alike in one multiplication and in two.
    Require(real6_detail::SplitProductTopBits(ux.m, uy.m) ==
            real6_detail::WideProductTopBits(ux.m, uy.m));
  }

  // Ten times a value up to a tenth of the largest stays in range.
  if (x.bytes[0] < 252) {
    r = RealTimesTen(x);
    RequireNormal(r);
    Require(!IsNegative(r));
  }

  Require(FormatReal(x, -11).size() == 17);
  Require(FormatReal(x, -2).size() == 8);
  int digitSpec = static_cast<std::int8_t>(size > 12 ? data[12] : 0);
  std::string text = FormatReal(x, digitSpec);
  Require(!text.empty() && text.size() <= 52);
  return 0;
}
