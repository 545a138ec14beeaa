/*
 * Reads three integers in turn, narrows each to 16 bits and picks a verdict from the sign of the
 * wrapped discriminant. The steps share their values through the global solver state, so a, b and
 * d must be set before the roots are computed.
 */
#include "quadsolve/quadsolve.h"

#include "console/console.h"
#include "quadsolve/realtext.h"

SolverState solver;

namespace {

// Exponent byte 0x82 is 130, so the value is 1.0 × 2^(130 - 129).
constexpr Real6 kTwo = {{0x82, 0, 0, 0, 0, 0}};  // 2.0

}  // namespace

std::int16_t Discriminant(std::int16_t a, std::int16_t b, std::int16_t c) {
  // Unsigned 32-bit arithmetic wraps without fault; its low 16 bits are the
  // 16-bit result.
  std::uint32_t ua = static_cast<std::uint16_t>(a);
  std::uint32_t ub = static_cast<std::uint16_t>(b);
  std::uint32_t uc = static_cast<std::uint16_t>(c);
  // A negative coefficient enters as itself plus 65536, which leaves the low 16 bits right: a =
  // -1, b = 1, c = 2 gives 9.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(ub * ub - 4u * ua * uc));
}

void ComputeRoots() {
  // The negation wraps too: -(-32768) is -32768 in 16 bits.
  std::int16_t n = static_cast<std::int16_t>(-std::int32_t{solver.b});
  Real6 r = RealSquareRoot(RealFromInteger(solver.d));

  Real6 sum = RealAdd(RealFromInteger(n), r);
  Real6 halfSum = RealDivide(sum, kTwo);
  // With a = 1, b = -5, d = 1: (5 + 1) / 2 / 1 = 3, and x2 below is 2.
  solver.x1 = RealDivide(halfSum, RealFromInteger(solver.a));

  Real6 difference = RealSubtract(RealFromInteger(n), r);
  Real6 halfDifference = RealDivide(difference, kTwo);
  solver.x2 = RealDivide(halfDifference, RealFromInteger(solver.a));
}

void RunQuadSolve() {
  solver = SolverState{};

  WriteText("Please enter the x square term of the quadratic equation  ");
  CheckIo();
  // The cast keeps the low 16 bits, so 65537 becomes 1.
  solver.a = static_cast<std::int16_t>(ReadIntegerLine());
  CheckIo();

  WriteText("Please enter the x term of the quadratic equation  ");
  CheckIo();
  solver.b = static_cast<std::int16_t>(ReadIntegerLine());
  CheckIo();

  WriteText("Please enter the constant term of the quadratic equation  ");
  CheckIo();
  solver.c = static_cast<std::int16_t>(ReadIntegerLine());
  CheckIo();

  solver.d = Discriminant(solver.a, solver.b, solver.c);
  if (solver.d < 0) {
    WriteText("This equation has no real root.");
    WriteLineEnd();
    CheckIo();
    // Control must end here: ComputeRoots would stop with 207 on a negative d.
    ProgramEnd(0);
  }

  ComputeRoots();
  if (solver.d == 0) {
    WriteText("This equation has two double roots, they are   ");
    WriteReal(solver.x1, 17, -1);
    WriteReal(solver.x2, 17, -1);
    WriteLineEnd();
    CheckIo();
  } else {
    WriteText("The roots of this equation are  ");
    WriteReal(solver.x1, 17, -1);
    WriteText("  ");
    WriteReal(solver.x2, 17, -1);
    WriteLineEnd();
    CheckIo();
  }
  ProgramEnd(0);
}
