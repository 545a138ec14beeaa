/* The bytes timesdrill writes at 09:30 for the right answer 1152 on a pipe,
   written at once: the least any program can do to give that output. */
#include <unistd.h>

static const char kTranscript[] =
    "    24\n"
    "X   48\n"
    "_________\n"
    "1152\n"
    "You are correct!\n";

int main(void) { return write(1, kTranscript, sizeof kTranscript - 1) == sizeof kTranscript - 1 ? 0 : 1; }
