#include "console/console.h"
#include "timesdrill.h"

int main() {
  ConsoleStartUp();
  RunTimesDrill();
}
