/*
 * Starts the console, then runs the drill's dialogue on it.
 */
#include "console/console.h"
#include "timesdrill/timesdrill.h"

int main() {
  ConsoleStartUp();
  RunTimesDrill();
}
