// The error stops of the Real6 operations as real exits: the error number
// is the exit status, and the message names the place of the caller's call.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/platform/scripted/scripted.h"
#include "quadsolve/real6.h"
#include "quadsolve/tests/real6_support.h"

namespace {

const Real6 kZero{};
const Real6 kLargest = FromHex("FF FF FF FF FF 7F");
const Real6 kSmallest = FromHex("01 00 00 00 00 00");

// The console in the mode where a stop ends the process for real, its
// message box going to standard error.
void StartConsoleThatExits() {
  ScriptReset();
  script.exitForReal = true;
  ConsoleStartUp(ScriptedPlatform());
}

// A call from this file is in unit 0; its offset is the line of the call.
std::string StopMessage(int error, int line) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %d at 0000:%04X\\.", error, line);
  return text;
}

struct StopCase {
  const char* what;
  int error;
  int line;  // the line of the failing call
  void (*call)();
};

// Each call stands on the line that __LINE__ names beside it.
// clang-format off
const StopCase kStops[] = {
    {"x / 0", 200, __LINE__, [] { RealDivide(I(1), kZero); }},
    {"0 / 0, the divisor tested first", 200, __LINE__, [] { RealDivide(kZero, kZero); }},
    {"largest + largest", 205, __LINE__, [] { RealAdd(kLargest, kLargest); }},
    {"-largest - largest", 205, __LINE__, [] { RealSubtract(RealSubtract(kZero, kLargest), kLargest); }},
    {"largest × 2", 205, __LINE__, [] { RealMultiply(kLargest, I(2)); }},
    {"largest / smallest", 205, __LINE__, [] { RealDivide(kLargest, kSmallest); }},
    {"largest / -0.5", 205, __LINE__, [] { RealDivide(kLargest, FromHex("80 00 00 00 00 80")); }},
    // W needs the shift under E 255, and the rounding carries E to 256.
    {"rounding carry", 205, __LINE__, [] { RealMultiply(Make(false, 0xFF, 0xD1E6C3F339), Make(false, 0x81, 0x9C1C82EE08)); }},
    {"square root of -4", 207, __LINE__, [] { RealSquareRoot(I(-4)); }},
    {"square root of -2^-128", 207, __LINE__, [] { RealSquareRoot(FromHex("01 00 00 00 00 80")); }},
};
// clang-format on

class Real6Stop : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Real6Stop, StopsWithTheErrorNumberAtTheCallersPlace) {
  for (const StopCase& stopCase : kStops) {
    SCOPED_TRACE(stopCase.what);
    EXPECT_EXIT(
        {
          StartConsoleThatExits();
          stopCase.call();
        },
        testing::ExitedWithCode(stopCase.error), StopMessage(stopCase.error, stopCase.line));
  }
}

TEST_F(Real6Stop, JustInsideTheRangeIsNoStop) {
  EXPECT_EQ(Hex(RealMultiply(Make(false, 0xFF, 0xD1E6C3F339), Make(false, 0x80, 0x9C1C82EE08))),
            "FF 00 00 00 00 00");
  EXPECT_EQ(Hex(RealAdd(FromHex("FE FF FF FF FF 7F"), FromHex("FE FF FF FF FF 7F"))),
            Hex(kLargest));
  EXPECT_EQ(Hex(RealSquareRoot(FromHex("00 00 00 00 00 80"))), "00 00 00 00 00 00");
}

}  // namespace
