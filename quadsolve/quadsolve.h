// The quadratic solver: three integer coefficients, one verdict.
#pragma once

#include <cstdint>

#include "quadsolve/real6.h"

// The solver's program variables, all zero at start.
struct SolverState {
  std::int16_t a;  // coefficient of the x square term
  std::int16_t b;  // coefficient of the x term
  std::int16_t c;  // constant term
  std::int16_t d;  // discriminant b·b − 4·a·c, modulo 65536
  Real6 x1;        // the root with the square root added
  Real6 x2;        // the root with the square root subtracted
};

extern SolverState solver;

// The discriminant b·b − 4·a·c with every product and the difference
// wrapping in 16 bits.
std::int16_t Discriminant(std::int16_t a, std::int16_t b, std::int16_t c);

// Computes x1 and x2 from a, b and d (d not negative). A zero a stops the
// program with 200 at the division by a.
void ComputeRoots();

// The program body: asks for the coefficients, writes the verdict and ends
// the program. Never returns.
[[noreturn]] void RunQuadSolve();
