// The solver's own computation: the 16-bit discriminant and the two roots
// exactly as the program forms them.
#include <gtest/gtest.h>

#include "quadsolve/quadsolve.h"
#include "quadsolve/tests/real6_support.h"
#include "tests/support/scripted_fixture.h"

namespace {

struct DiscriminantCase {
  std::int16_t a, b, c;
  std::int16_t d;
};

TEST(Discriminant, WrapsInSixteenBits) {
  const DiscriminantCase cases[] = {
      {1, -3, 2, 1},         {2, 4, -3, 40},         {1, 2, 1, 0},          {1, 0, 1, -4},
      {1, 200, 1, -25540},   {1, 181, 1, 32757},     {1, 182, 1, -32416},   {0, 200, 5, -25536},
      {2, -32768, 0, 0},     {-32768, -32768, -32768, 0},                   {1, 1, -1, 5},
  };
  for (const DiscriminantCase& c : cases) {
    EXPECT_EQ(Discriminant(c.a, c.b, c.c), c.d) << c.a << " " << c.b << " " << c.c;
  }
}

struct RootsCase {
  std::int16_t a, b, c;
  const char* x1;
  const char* x2;
};

using Roots = ScriptedConsole;

TEST_F(Roots, AsTheProgramFormsThem) {
  const RootsCase cases[] = {
      {1, -3, 2, "82 00 00 00 00 00", "81 00 00 00 00 00"},
      {2, 4, -3, "80 A6 AD 83 C5 14", "82 6A EB 60 31 A5"},
      // The negation of -32768 wraps to itself: both roots are -8192.
      {2, -32768, 0, "8E 00 00 00 00 80", "8E 00 00 00 00 80"},
      // A zero root is six zero bytes, never a negative zero.
      {1, 1, 0, "00 00 00 00 00 00", "81 00 00 00 00 80"},
  };
  for (const RootsCase& c : cases) {
    solver = SolverState{c.a, c.b, c.c, Discriminant(c.a, c.b, c.c), {}, {}};
    ComputeRoots();
    EXPECT_EQ(Hex(solver.x1), c.x1) << c.a << " " << c.b << " " << c.c;
    EXPECT_EQ(Hex(solver.x2), c.x2) << c.a << " " << c.b << " " << c.c;
  }
}

TEST_F(Roots, AZeroAStopsWith200AtTheProgramsDivision) {
  solver = SolverState{0, 2, 1, Discriminant(0, 2, 1), {}, {}};
  auto status = RunToStop([] { ComputeRoots(); });
  EXPECT_EQ(status, 200);
  // The division by a is in the program body, unit 1.
  EXPECT_EQ(script.errorBox.substr(0, 26), "Runtime error 200 at 0001:");
}

}  // namespace
