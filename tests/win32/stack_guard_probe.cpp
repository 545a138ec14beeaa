// The Windows programs' stack protector, on its own, for the Wine test:
//   stack_guard_probe guard     prints the guard the run drew, in hex
//   stack_guard_probe smash     overruns a protected frame's array
//   stack_guard_probe overflow  a checked copy into a buffer too small
// A run that gets past an overrun says so on standard output.
#include <cstdio>
#include <cstring>
#include <cwchar>

extern "C" void* __stack_chk_guard;

namespace {

volatile std::size_t overrun = 64;

__attribute__((noinline)) void Smash() {
  char frame[8];
  for (std::size_t i = 0; i < overrun; ++i) frame[i] = 'x';
  std::printf("%c\n", frame[0]);
}

__attribute__((noinline)) void Overflow() {
  char source[64];
  std::memset(source, 'x', sizeof source);
  char target[8];
  __builtin___memcpy_chk(target, source, overrun, __builtin_object_size(target, 0));
  std::printf("%c\n", target[0]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (std::strcmp(argv[1], "guard") == 0) {
    std::printf("%p\n", __stack_chk_guard);
    return 0;
  }
  if (std::strcmp(argv[1], "smash") == 0) {
    Smash();
  } else if (std::strcmp(argv[1], "overflow") == 0) {
    Overflow();
  } else {
    return 2;
  }
  std::printf("the run went on past the overrun\n");
  return 0;
}
