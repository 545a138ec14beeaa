/*
 * Starts the console first, then hands over to the solver, which never returns.
 */
#include "console/console.h"
#include "quadsolve/quadsolve.h"

int main() {
  ConsoleStartUp();
  RunQuadSolve();
}
