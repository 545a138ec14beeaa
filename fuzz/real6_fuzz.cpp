// Runs every real operation and the text form on arbitrary six-byte
// operands: each result is normalised or six zero bytes, each error stop is
// the one its operands call for, and the texts have their fixed widths.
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
