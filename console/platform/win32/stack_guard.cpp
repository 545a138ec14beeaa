// The stack protector's guard and its failure reports for the Windows
// programs, in place of the compiler's own library for them, which draws
// the guard from the system's cryptographic provider: that loads a chain of
// libraries into every run, a piped run too, that nothing else uses. The
// guard here comes from the C runtime's rand_s, the system's own random
// generator (the one beneath that provider). A check that fails writes its
// message on standard error and ends the process at once, as Windows ends a
// program whose own stack check failed: a fail-fast, which runs no handler
// in the damaged process and ends it with STATUS_STACK_BUFFER_OVERRUN.
#define _CRT_RAND_S
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" {

// Checked against each protected frame's copy when the frame returns.
void* __stack_chk_guard = nullptr;

[[noreturn]] void __stack_chk_fail();
[[noreturn]] void __stack_chk_fail_local();
[[noreturn]] void __chk_fail();
}

namespace {

[[noreturn]] void Fail(const char* message, DWORD length, unsigned int code) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, length, &written, nullptr);
  // The fail-fast interrupt, its code in ecx.
  __asm__ volatile("int $0x29" : : "c"(code) : "memory");
  __builtin_unreachable();
}

// Runs before any other constructor of the programs, so before any
// protected frame that could outlive the change. It has no frame of its own
// to check.
__attribute__((constructor(101), no_stack_protector)) void SetGuard() {
  unsigned int words[sizeof(std::uintptr_t) / sizeof(unsigned int)] = {};
  bool drawn = true;
  for (unsigned int& word : words) drawn = drawn && rand_s(&word) == 0;
  std::uintptr_t guard = 0;
  std::memcpy(&guard, words, sizeof guard);
  if (!drawn) {
    // The terminator guard: a NUL, a line feed and 0xFF stop most string
    // copies that would overwrite it.
    guard = (static_cast<std::uintptr_t>('\n') << 16) | (static_cast<std::uintptr_t>(0xFF) << 8);
  }
  __stack_chk_guard = reinterpret_cast<void*>(guard);
}

}  // namespace

void __stack_chk_fail() {
  static const char kMessage[] = "*** stack smashing detected ***: terminated\n";
  Fail(kMessage, sizeof kMessage - 1, FAST_FAIL_STACK_COOKIE_CHECK_FAILURE);
}

void __stack_chk_fail_local() { __stack_chk_fail(); }

void __chk_fail() {
  static const char kMessage[] = "*** buffer overflow detected ***: terminated\n";
  Fail(kMessage, sizeof kMessage - 1, FAST_FAIL_RANGE_CHECK_FAILURE);
}
