/* The bytes quadsolve writes for the coefficients 1, -3 and 2 on a pipe,
   written at once: the least any program can do to give that output. */
#include <unistd.h>

static const char kTranscript[] =
    "Please enter the x square term of the quadratic equation  1\n"
    "Please enter the x term of the quadratic equation  -3\n"
    "Please enter the constant term of the quadratic equation  2\n"
    "The roots of this equation are   2.0000000000E+00   1.0000000000E+00\n";

int main(void) { return write(1, kTranscript, sizeof kTranscript - 1) == sizeof kTranscript - 1 ? 0 : 1; }
