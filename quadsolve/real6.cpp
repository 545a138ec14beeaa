#include "quadsolve/real6.h"

#include "console/console.h"
#include "quadsolve/real6_arithmetic.h"

using namespace real6_detail;

// The one operation called out of line: its loop of steps is long, and the
// call costs little beside it.
Real6 RealSquareRoot(Real6 x, CallPlace place) {
  const UnpackedReal6 u = UnpackReal6(x);
  if (u.e == 0) return PackReal6(false, 0, 0);
  if (u.negative) RunErrorStop(kSquareRootOfNegative, place);
  return Packed(Root(u, place));
}
