#!/usr/bin/env bash
# Sets up, builds everything and runs the whole test suite twice: once as
# built for use, once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh test
jobs=$(nproc)
parallel=$(( jobs < 8 ? jobs : 8 ))

# Every test must pass the first time, but for those labelled real-display
# or real-terminal: they drive real X servers, window managers and terminal
# programs, a few at a time, and on a loaded machine one of them can miss
# its start. Such a test that fails runs once more; one that fails twice
# fails the suite.
run_tests() {
  local real='^real-(display|terminal)$'
  ctest --test-dir "$1" --output-on-failure -j "$parallel" -LE "$real"
  ctest --test-dir "$1" --output-on-failure -j "$parallel" -L "$real" --repeat until-pass:2
}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build build -j "$jobs"
run_tests build

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build-asan -j "$jobs"
run_tests build-asan

# The fuzz harnesses, a few seconds each on their seed corpus, built with
# the newest clang that links a libFuzzer program: a clang is often there
# without its runtime libraries.
fuzz_compiler=""
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
  'extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }' \
  >"$probe/probe.cpp"
for candidate in $(compgen -c clang++- | grep -E '^clang\+\+-[0-9]+$' | sort -t- -k2 -rn | uniq) clang++; do
  if "$candidate" -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1; then
    fuzz_compiler=$candidate
    break
  fi
done
if [[ -z $fuzz_compiler ]]; then
  echo "no clang++ with libFuzzer found: scripts/setup.sh test installs one" >&2
  exit 1
fi
CXX=$fuzz_compiler cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target line_input_fuzz key_decoder_fuzz real6_fuzz
ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -R '_fuzz$'
